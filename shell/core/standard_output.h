// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <expected>
#include <mutex>
#include <string_view>

#include "error.h"
#include "task_runtime.h"

namespace casement {

/// The one lock for the process's standard output, re-entrant for the thread that holds it.
/// Every writer of standard output takes it; a caller that writes a line in several pieces
/// holds it across all of them so that no other line lands in between.
std::recursive_mutex& stdout_lock();

/// Writes `line`, which carries its own line end, to standard output at once and whole,
/// under `stdout_lock()`. Nothing is buffered: the bytes have reached the output when this
/// returns. A process without standard output (the descriptor closed or invalid) drops the
/// bytes and counts the write as done. Any other failure, such as a pipe whose reader has gone
/// (with SIGPIPE ignored) or a full disk, is an `ErrorKind::Io` error carrying the system's
/// description of it.
std::expected<void, Error> write_stdout_line(std::string_view line);

/// Runs `job`, a piece of work that writes to standard output, in its turn: at once on the
/// calling thread when no job is running, otherwise after the jobs before it, on the thread
/// of the job running then, which goes on until none is left. So the jobs run one at a time
/// in the order they came, and a job waiting for its turn keeps no thread waiting: however
/// long a blocked output holds the running job, only its thread is held. A fault that ends a
/// job is reported as the fault of that thread (as `run_task` does), and the next job runs.
void run_in_stdout_turn(Task job);

/// Waits until no job is running or waiting for its turn, or until `timeout` has passed, and
/// tells which came first. For a caller that must know that every job handed over before has
/// ended, such as a test whose next job has to run at once on its own thread.
bool wait_for_idle_stdout_turns(std::chrono::milliseconds timeout);

}  // namespace casement
