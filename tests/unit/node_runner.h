// SPDX-License-Identifier: MIT
#pragma once

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

/// Runs scripts under node, the program found when the build was configured.
class NodeRunner {
public:
    /// Whether node was found; tests that need it skip without it.
    static bool available() {
        const std::string_view path = CASEMENT_NODE_EXECUTABLE;
        return !path.empty() && ::access(CASEMENT_NODE_EXECUTABLE, X_OK) == 0;
    }

    struct Result {
        int exit_code = -1;
        /// Standard output and error output together.
        std::string output;
    };

    /// Writes `script` to a temporary file and runs node on it with `arguments`.
    static Result run(std::string_view script, const std::vector<std::string>& arguments = {}) {
        TempFile file(script);
        std::vector<std::string> command{file.path()};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return run_file(command);
    }

    /// Runs node with `arguments`, the first being the script's path.
    static Result run_file(const std::vector<std::string>& arguments) {
        std::string command = quote(CASEMENT_NODE_EXECUTABLE);
        for (const auto& argument : arguments) command += " " + quote(argument);
        command += " 2>&1";
        Result result;
        FILE* pipe = ::popen(command.c_str(), "r");
        if (pipe == nullptr) return result;
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            result.output.append(buffer, n);
        }
        const int status = ::pclose(pipe);
        result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return result;
    }

    /// A file holding some text, removed when this goes out of scope.
    class TempFile {
    public:
        explicit TempFile(std::string_view text) {
            char name[] = "/tmp/casement-test-XXXXXX.js";
            const int fd = ::mkstemps(name, 3);
            ::close(fd);
            m_path = name;
            std::ofstream(m_path, std::ios::binary) << text;
        }
        TempFile(const TempFile&) = delete;
        TempFile& operator=(const TempFile&) = delete;
        ~TempFile() { std::filesystem::remove(m_path); }
        const std::string& path() const { return m_path; }

    private:
        std::string m_path;
    };

private:
    static std::string quote(std::string_view text) {
        std::string quoted = "'";
        for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return quoted + "'";
    }
};
