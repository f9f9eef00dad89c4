/*
 * Tests replace_file, which writes new bytes to a temporary file, flushes it to disc and renames
 * it over the target. A FileCallScript seam records the order of the file calls. Given an index,
 * the seam can also fail a call there or end the process there. The fault tests replay the
 * recorded sequence with a fault at each index in turn. Forked children check that a writer that
 * is stopped or killed at any point leaves either the old or the new content whole.
 */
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

#include "support/file_call_script.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

// Views the text's bytes in place as the byte span replace_file takes.
std::span<const std::uint8_t> as_bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

using test_support::Fault;
using Script = test_support::FileCallScript;
using test_support::wait_for;

// Any entry with a .tmp extension counts as a temporary file left behind.
bool has_temporary_file(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".tmp") return true;
    return false;
}

const std::string old_content = "old content of the slot";
// At 5000 bytes, a write capped at 7 bytes must loop hundreds of times before the content is
// complete.
const std::string new_content(5000, 'n');

TEST(ReplaceFile, CreatesThenReplacesWithTheUsualModeAndNoTemporaryFile) {
    test_support::TempDir dir;
    const fs::path target = dir / "game.cfg";
    ASSERT_TRUE(platform::replace_file(target, as_bytes(old_content)));
    EXPECT_EQ(test_support::read_file(target), old_content);
    ASSERT_TRUE(platform::replace_file(target, as_bytes(new_content)));
    EXPECT_EQ(test_support::read_file(target), new_content);
    // An empty span still replaces the file, leaving it zero bytes long.
    ASSERT_TRUE(platform::replace_file(target, {}));
    EXPECT_EQ(test_support::read_file(target), "");
    EXPECT_FALSE(has_temporary_file(dir.path()));

    // The umask can only be read by setting it, so it is set to 0 and restored at once. Under a
    // mask of 022 the file must then have mode 0644.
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
    // The data is fsynced before close and rename. The folder is fsynced after the rename, so the
    // new name is on disc as well as the data.
    EXPECT_EQ(script.calls, (std::vector<std::string>{"open", "write", "fsync", "close", "rename",
                                                      "open folder", "fsync", "close"}));
}

TEST(ReplaceFile, ShortWritesAndInterruptsAreRetried) {
    test_support::TempDir dir;
    const auto& posix = platform::posix_file_calls();
    int calls = 0;
    platform::FileReplaceCalls seam = posix;
    // Every third call fails with EINTR and the rest write at most 7 bytes. The 5000 bytes then
    // take 715 writes and about 357 interrupted calls, and replace_file must retry both kinds.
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
    // The 5000 bytes went out in one write here, so open, write, fsync and close put rename at
    // index 4.
    const std::size_t rename_at = 4;
    ASSERT_EQ(recorded.calls.at(rename_at), "rename");

    for (std::size_t k = 0; k < recorded.calls.size(); ++k) {
        for (Fault fault : {Fault::eio, Fault::enospc, Fault::takes_nothing}) {
            // A write that accepts no bytes only has meaning for write; every other call gets just
            // the two errno faults.
            if (fault == Fault::takes_nothing && recorded.calls[k] != "write") continue;
            SCOPED_TRACE(recorded.calls[k] + " at " + std::to_string(k));
            // The old content is restored before each fault, so every case starts from the same
            // file.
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
            // The scripted exit must end the child with status 0. Reaching _exit(1) means the
            // child ran past call k without ending, and the status check catches that.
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
    // A fixed seed makes the kill delays, up to 3 ms, the same on every run.
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> delay_us(0, 3000);
    for (int round = 0; round < 100; ++round) {
        test_support::write_file(target, first);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // With the real file calls the child alternates the two records without end, so the
            // kill lands at a random point inside some replacement. The two records differ in size
            // and letter, so a torn file matches neither.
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
