#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

struct ProcessResult {
    int exit_code = -1;  // -1 when the program did not end by itself
    std::string out;
    std::string err;
};

// Runs a program with the given arguments in `folder` and waits for it (at
// most `timeout_seconds`, then it is killed). The environment is this
// process's with the given variables set (a null value removes one); DISPLAY
// and WAYLAND_DISPLAY are always removed, so that no window or message box
// can reach a real screen.
ProcessResult run_process(const std::filesystem::path& program, const std::vector<std::string>& args,
                          const std::filesystem::path& folder,
                          const std::map<std::string, std::optional<std::string>>& environment = {},
                          int timeout_seconds = 60);

// As run_process, and sends `signal` to the program once its standard output
// holds `output`.
ProcessResult run_process_signalled(const std::filesystem::path& program,
                                    const std::vector<std::string>& args, const std::filesystem::path& folder,
                                    const std::map<std::string, std::optional<std::string>>& environment,
                                    const std::string& output, int signal, int timeout_seconds = 60);

}  // namespace test_support
