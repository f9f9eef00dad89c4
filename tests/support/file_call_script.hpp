#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/replace_file.hpp"

namespace test_support {

// What happens to the call picked by its position in the sequence.
enum class Fault { none, eio, enospc, takes_nothing, exit_process };

// Wraps the POSIX calls of a file replacement, numbering each call made, and
// lets one of them fail or end the process on the spot (no clean-up of any
// kind runs).
struct FileCallScript {
    std::vector<std::string> calls;
    std::size_t fault_at = SIZE_MAX;
    Fault fault = Fault::none;

    // Returns true when the numbered call must fail (errno set).
    bool step(std::string name) {
        calls.push_back(std::move(name));
        if (calls.size() - 1 != fault_at) return false;
        switch (fault) {
            case Fault::exit_process:
                ::_exit(0);
            case Fault::eio:
                errno = EIO;
                return true;
            case Fault::enospc:
                errno = ENOSPC;
                return true;
            case Fault::takes_nothing:
                return true;
            case Fault::none:
                return false;
        }
        return false;
    }

    platform::FileReplaceCalls seam() {
        const auto& posix = platform::posix_file_calls();
        return {
            .open =
                [this, &posix](const char* path, int flags, mode_t mode) {
                    return step((flags & O_DIRECTORY) ? "open folder" : "open")
                               ? -1
                               : posix.open(path, flags, mode);
                },
            .write = [this, &posix](int fd, const void* data, std::size_t size) -> ssize_t {
                if (!step("write")) return posix.write(fd, data, size);
                return fault == Fault::takes_nothing ? 0 : -1;
            },
            .fsync = [this, &posix](int fd) { return step("fsync") ? -1 : posix.fsync(fd); },
            .close =
                [this, &posix](int fd) {
                    // A failed close still releases the descriptor.
                    const bool failed = step("close");
                    const int result = posix.close(fd);
                    return failed ? -1 : result;
                },
            .rename = [this, &posix](const char* from,
                                     const char* to) { return step("rename") ? -1 : posix.rename(from, to); },
            .unlink = [this, &posix](const char* path) { return step("unlink") ? -1 : posix.unlink(path); },
        };
    }
};

// Waits for a child process, through interruptions.
inline int wait_for(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// Runs `check` in a child process that an alarm ends after `seconds`, so that
// a call that waits for ever fails the test instead of stalling the run. True
// when the child finished in time and `check` held.
template <class Check>
bool holds_in_child(Check check, unsigned seconds = 5) {
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        ::alarm(seconds);
        ::_exit(check() ? 0 : 1);
    }
    const int status = wait_for(child);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace test_support
