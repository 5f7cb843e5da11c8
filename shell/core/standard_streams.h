// SPDX-License-Identifier: MIT
#pragma once

namespace casement {

/// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed, as some launchers and
/// service managers start programs. Otherwise the next descriptor that the process opens takes
/// the free number, and what is meant for that stream lands in it: a line of standard output
/// inside the display connection, say. Called first in `main`, before anything else opens a
/// descriptor; open ones are left as they are. Makes only async-signal-safe calls.
void open_closed_standard_streams() noexcept;

}  // namespace casement
