/*
 * Writes a file by way of a temporary beside it: the bytes go to a per-process temporary, are
 * flushed, and are renamed over the target, and then the folder is flushed. Every system call goes
 * through a FileReplaceCalls table, so the same sequence runs on real POSIX calls or on
 * substitutes.
 */
#include "platform/replace_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

namespace platform {
namespace {

// Loops over partial writes, moving the span forward by what each call took; an interrupted call
// is retried.
bool write_all(const FileReplaceCalls& calls, int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = calls.write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A regular file that takes nothing is full; retrying would spin.
        if (written == 0) return false;
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return true;
}

// The rename is only durable once the folder's entry list reaches the disc.
bool flush_folder(const FileReplaceCalls& calls, const std::filesystem::path& target) {
    // A bare name such as "save.dat" has no parent, so the current folder is flushed.
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    const int fd = calls.open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool flushed = calls.fsync(fd) == 0;
    // Close runs even when fsync failed, so the descriptor is not left open.
    const bool closed = calls.close(fd) == 0;
    return flushed && closed;
}

}  // namespace

const FileReplaceCalls& posix_file_calls() {
    // Built once on the first call and shared by every later caller.
    static const FileReplaceCalls calls{
        .open = [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
        .write = [](int fd, const void* data, std::size_t size) { return ::write(fd, data, size); },
        .fsync = [](int fd) { return ::fsync(fd); },
        .close = [](int fd) { return ::close(fd); },
        .rename = [](const char* from, const char* to) { return ::rename(from, to); },
        .unlink = [](const char* path) { return ::unlink(path); },
    };
    return calls;
}

bool replace_file(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                  const FileReplaceCalls& calls) {
    std::filesystem::path temporary = target;
    // For example, "save.dat" in process 412 gives "save.dat.412.tmp".
    temporary += fmt::format(".{}.tmp", ::getpid());

    const int fd = calls.open(temporary.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    const bool written = write_all(calls, fd, bytes) && calls.fsync(fd) == 0;
    // The file is closed whatever the write's outcome. The rename is attempted only after both the
    // write and the close succeed.
    const bool closed = calls.close(fd) == 0;
    if (!written || !closed || calls.rename(temporary.c_str(), target.c_str()) != 0) {
        calls.unlink(temporary.c_str());
        return false;
    }
    return flush_folder(calls, target);
}

}  // namespace platform
