#include "platform/replace_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

std::span<const std::uint8_t> as_bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// What happens to the call picked by its position in the sequence.
enum class Fault { none, eio, enospc, takes_nothing, exit_process };

// Wraps the POSIX calls, numbering each call made, and lets one of them fail
// or end the process on the spot (no clean-up of any kind runs).
struct Script {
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

bool has_temporary_file(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".tmp") return true;
    return false;
}

const std::string old_content = "old content of the slot";
const std::string new_content(5000, 'n');

TEST(ReplaceFile, CreatesThenReplacesWithTheUsualModeAndNoTemporaryFile) {
    test_support::TempDir dir;
    const fs::path target = dir / "game.cfg";
    ASSERT_TRUE(platform::replace_file(target, as_bytes(old_content)));
    EXPECT_EQ(test_support::read_file(target), old_content);
    ASSERT_TRUE(platform::replace_file(target, as_bytes(new_content)));
    EXPECT_EQ(test_support::read_file(target), new_content);
    ASSERT_TRUE(platform::replace_file(target, {}));
    EXPECT_EQ(test_support::read_file(target), "");
    EXPECT_FALSE(has_temporary_file(dir.path()));

    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat status {};
    ASSERT_EQ(::stat(target.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0666 & ~mask);
}

TEST(ReplaceFile, DataReachesTheDiscBeforeTheRenameAndTheFolderAfterIt) {
    test_support::TempDir dir;
    Script script;
    ASSERT_TRUE(platform::replace_file(dir / "slot", as_bytes(new_content), script.seam()));
    EXPECT_EQ(script.calls, (std::vector<std::string>{"open", "write", "fsync", "close", "rename",
                                                      "open folder", "fsync", "close"}));
}

TEST(ReplaceFile, ShortWritesAndInterruptsAreRetried) {
    test_support::TempDir dir;
    const auto& posix = platform::posix_file_calls();
    int calls = 0;
    platform::FileReplaceCalls seam = posix;
    seam.write = [&](int fd, const void* data, std::size_t size) -> ssize_t {
        if (++calls % 3 == 0) {
            errno = EINTR;
            return -1;
        }
        return posix.write(fd, data, std::min<std::size_t>(size, 7));
    };
    ASSERT_TRUE(platform::replace_file(dir / "slot", as_bytes(new_content), seam));
    EXPECT_EQ(test_support::read_file(dir / "slot"), new_content);
}

TEST(ReplaceFile, EveryFailingCallReturnsFalseAndLeavesOneWholeFile) {
    test_support::TempDir dir;
    const fs::path target = dir / "slot";
    Script recorded;
    test_support::write_file(target, old_content);
    ASSERT_TRUE(platform::replace_file(target, as_bytes(new_content), recorded.seam()));
    const std::size_t rename_at = 4;
    ASSERT_EQ(recorded.calls.at(rename_at), "rename");

    for (std::size_t k = 0; k < recorded.calls.size(); ++k) {
        for (Fault fault : {Fault::eio, Fault::enospc, Fault::takes_nothing}) {
            if (fault == Fault::takes_nothing && recorded.calls[k] != "write") continue;
            SCOPED_TRACE(recorded.calls[k] + " at " + std::to_string(k));
            test_support::write_file(target, old_content);
            Script script;
            script.fault_at = k;
            script.fault = fault;
            EXPECT_FALSE(platform::replace_file(target, as_bytes(new_content), script.seam()));
            // Up to a failed rename the old file stands; after it the new one does.
            EXPECT_TRUE(test_support::read_file(target) == (k <= rename_at ? old_content : new_content));
            EXPECT_FALSE(has_temporary_file(dir.path()));
        }
    }
}

int wait_for(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

TEST(ReplaceFile, AProcessEndedAtAnyCallLeavesTheOldOrTheNewFile) {
    test_support::TempDir dir;
    const fs::path target = dir / "slot";
    Script recorded;
    ASSERT_TRUE(platform::replace_file(target, as_bytes(new_content), recorded.seam()));

    for (std::size_t k = 0; k < recorded.calls.size(); ++k) {
        SCOPED_TRACE(recorded.calls[k] + " at " + std::to_string(k));
        test_support::write_file(target, old_content);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            Script script;
            script.fault_at = k;
            script.fault = Fault::exit_process;
            platform::replace_file(target, as_bytes(new_content), script.seam());
            ::_exit(1);
        }
        const int status = wait_for(child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        const std::string content = test_support::read_file(target);
        EXPECT_TRUE(content == old_content || content == new_content);
    }
}

TEST(ReplaceFile, AKilledWriterLeavesOneOfItsRecords) {
    test_support::TempDir dir;
    const fs::path target = dir / "slot";
    const std::string first(3000, 'a');
    const std::string second(7000, 'b');
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> delay_us(0, 3000);
    for (int round = 0; round < 100; ++round) {
        test_support::write_file(target, first);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (;;) {
                platform::replace_file(target, as_bytes(second));
                platform::replace_file(target, as_bytes(first));
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
        ::kill(child, SIGKILL);
        wait_for(child);
        const std::string content = test_support::read_file(target);
        ASSERT_TRUE(content == first || content == second)
            << "round " << round << ", " << content.size() << " bytes";
    }
}

}  // namespace
