/*
 * Starts test programs with posix_spawn and watches them until they exit or a deadline passes, and
 * runs a throwaway Xvfb server for tests that need a display. The child's standard output and
 * error go to files in a temporary directory. Those files are read back at the end, and the output
 * file also on every 10 ms poll while steps are pending. Both public runners share one helper that
 * builds the environment and argument arrays, spawns, polls and kills on timeout. VirtualDisplay
 * starts Xvfb in its constructor, reads the display number through a pipe, and stops and reaps the
 * server in its destructor.
 */
#include "support/run_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/temp_dir.hpp"

extern char** environ;

namespace test_support {

namespace {

std::string read_all(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

ProcessResult run(const std::filesystem::path& program, const std::vector<std::string>& args,
                  const std::filesystem::path& folder,
                  const std::map<std::string, std::optional<std::string>>& environment, int timeout_seconds,
                  std::vector<OutputStep> steps) {
    // emplace leaves an entry the caller gave untouched. DISPLAY and WAYLAND_DISPLAY are dropped
    // only when `environment` does not name them.
    std::map<std::string, std::optional<std::string>> changes = environment;
    changes.emplace("DISPLAY", std::nullopt);
    changes.emplace("WAYLAND_DISPLAY", std::nullopt);
    std::vector<std::string> env_text;
    // Each inherited variable is kept unless `changes` names it. A named variable is re-added
    // below only when it has a value, so a null value removes it.
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (!changes.contains(name)) env_text.push_back(entry);
    }
    for (const auto& [name, value] : changes) {
        if (value) env_text.push_back(name + "=" + *value);
    }

    std::vector<std::string> argv_text{program.string()};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    // These pointer arrays point into argv_text and env_text, which must outlive the spawn. Both
    // end with the null pointer posix_spawn requires.
    std::vector<char*> argv_ptrs, env_ptrs;
    for (auto& a : argv_text) argv_ptrs.push_back(a.data());
    argv_ptrs.push_back(nullptr);
    for (auto& e : env_text) env_ptrs.push_back(e.data());
    env_ptrs.push_back(nullptr);

    // Output goes to files rather than pipes, so a child that writes a lot cannot block on a full
    // pipe while this loop sleeps.
    TempDir capture;
    const std::string out_path = (capture / "out").string();
    const std::string err_path = (capture / "err").string();
    const std::string folder_text = folder.string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // With standard input on /dev/null, any read by the child sees end of file at once.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The directory change happens only in the child, so the test process keeps its own working
    // directory.
    posix_spawn_file_actions_addchdir_np(&actions, folder_text.c_str());
    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, argv_text[0].c_str(), &actions, nullptr, argv_ptrs.data(), env_ptrs.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error number instead of setting errno, so that number goes to
    // strerror.
    if (spawned != 0)
        throw std::runtime_error(std::string("cannot start program: ") + std::strerror(spawned));

    ProcessResult result;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
    int status = 0;
    std::size_t next_step = 0;
    for (;;) {
        // With WNOHANG, waitpid returns 0 while the child still runs, which lets the loop check
        // steps and the deadline between polls.
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            // A child ended by a signal leaves exit_code at -1.
            if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
            break;
        }
        // Only the next pending step is tested, so steps fire in order, at most one per poll. The
        // whole output is searched each time, so text written earlier still matches.
        if (next_step < steps.size() && read_all(out_path).find(steps[next_step].output) != std::string::npos)
            steps[next_step++].action(pid);
        // On timeout the child is killed and reaped so no zombie remains; exit_code stays -1.
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Both files are read after the child has ended, so they hold everything it wrote.
    result.out = read_all(out_path);
    result.err = read_all(err_path);
    return result;
}

}  // namespace

ProcessResult run_process(const std::filesystem::path& program, const std::vector<std::string>& args,
                          const std::filesystem::path& folder,
                          const std::map<std::string, std::optional<std::string>>& environment,
                          int timeout_seconds) {
    return run(program, args, folder, environment, timeout_seconds, {});
}

ProcessResult run_process_steps(const std::filesystem::path& program, const std::vector<std::string>& args,
                                const std::filesystem::path& folder,
                                const std::map<std::string, std::optional<std::string>>& environment,
                                std::vector<OutputStep> steps, int timeout_seconds) {
    return run(program, args, folder, environment, timeout_seconds, std::move(steps));
}

VirtualDisplay::VirtualDisplay() {
    // Xvfb picks a free display itself and writes its number to the
    // descriptor -displayfd names once it accepts clients.
    int ready[2] = {-1, -1};
    // If the pipe or the spawn fails, `display` stays empty and pid stays -1, and the destructor
    // then does nothing.
    if (pipe(ready) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The reading end goes first: it may be descriptor 3 itself.
    posix_spawn_file_actions_addclose(&actions, ready[0]);
    // In the child the write end becomes descriptor 3, the number given to -displayfd.
    posix_spawn_file_actions_adddup2(&actions, ready[1], 3);
    std::vector<std::string> argv_text{"Xvfb", "-displayfd",  "3",         "-screen",
                                       "0",    "1280x720x24", "-nolisten", "tcp"};
    std::vector<char*> argv_ptrs;
    for (auto& a : argv_text) argv_ptrs.push_back(a.data());
    argv_ptrs.push_back(nullptr);
    pid_t child = 0;
    // posix_spawnp searches PATH for Xvfb, and the server inherits this process's environment.
    const int spawned = posix_spawnp(&child, "Xvfb", &actions, nullptr, argv_ptrs.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Closing the parent's write end lets read() see end of file if Xvfb exits without writing a
    // number.
    close(ready[1]);
    if (spawned != 0) {
        close(ready[0]);
        return;
    }
    pid = child;
    std::string number;
    pollfd wait_for{ready[0], POLLIN, 0};
    // Reads one byte at a time until a newline, end of file, an error, or 10 s with no data. For
    // example, "99\n" gives ":99".
    while (poll(&wait_for, 1, 10'000) > 0) {
        char c = 0;
        if (read(ready[0], &c, 1) != 1 || c == '\n') break;
        number.push_back(c);
    }
    close(ready[0]);
    if (!number.empty()) display = ":" + number;
}

VirtualDisplay::~VirtualDisplay() {
    if (pid <= 0) return;
    // SIGTERM and then a blocking waitpid, so the server is reaped before the destructor returns.
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
}

}  // namespace test_support
