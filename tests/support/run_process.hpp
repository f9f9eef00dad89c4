#pragma once

#include <filesystem>
#include <functional>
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
// and WAYLAND_DISPLAY are removed unless `environment` names them, so that no
// window or message box reaches a screen the run was not given.
ProcessResult run_process(const std::filesystem::path& program, const std::vector<std::string>& args,
                          const std::filesystem::path& folder,
                          const std::map<std::string, std::optional<std::string>>& environment = {},
                          int timeout_seconds = 60);

// Something to do to a running program once its standard output holds
// `output`; the action gets the program's process id.
struct OutputStep {
    std::string output;
    std::function<void(int pid)> action;
};

// As run_process, taking `steps` in order as the output reaches each.
ProcessResult run_process_steps(const std::filesystem::path& program, const std::vector<std::string>& args,
                                const std::filesystem::path& folder,
                                const std::map<std::string, std::optional<std::string>>& environment,
                                std::vector<OutputStep> steps, int timeout_seconds = 60);

// A virtual X server (Xvfb) on a display of its own, for runs that take keys
// as a player gives them. `display` is ":" and the display's number, or empty
// when no server could be started; the server stops when this goes.
struct VirtualDisplay {
    VirtualDisplay();
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    std::string display;
    int pid = -1;
};

}  // namespace test_support
