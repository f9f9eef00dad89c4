#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>

namespace platform {

// The system calls a file replacement makes. Tests swap single calls to
// record the order, inject failures or end the process at a chosen step.
struct FileReplaceCalls {
    std::function<int(const char* path, int flags, mode_t mode)> open;
    std::function<ssize_t(int fd, const void* data, std::size_t size)> write;
    std::function<int(int fd)> fsync;
    std::function<int(int fd)> close;
    std::function<int(const char* from, const char* to)> rename;
    std::function<int(const char* path)> unlink;
};

// The POSIX calls themselves.
const FileReplaceCalls& posix_file_calls();

// Replaces `target` with `bytes` so that a crash or power loss at any moment
// leaves either the old file or the new one, never a mix: the bytes go to
// "<target>.<pid>.tmp" beside it (so two running games never share one),
// reach the disc, and are renamed over the target, whose folder is then
// flushed so the rename itself survives.
//
// Returns false on any failure. A failure before the rename removes the
// temporary file and leaves the target untouched; a failure to flush the
// folder afterwards returns false with the new file already in place.
// Temporary files a crash leaves behind are never swept, since one may belong
// to another running game.
bool replace_file(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                  const FileReplaceCalls& calls = posix_file_calls());

}  // namespace platform
