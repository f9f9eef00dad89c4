/*
 * Checks that write_checkpoint replaces a save so that a failure or crash at any point leaves
 * either the old or the new save readable. A FileCallScript seam records the file-system calls of
 * one write and can inject a fault at the k-th of them. The tests record that sequence once, fail
 * each call in turn, end a forked child at each call, and kill a forked writer at random moments.
 * Every round first writes the old record, so each check starts from a known file.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>

#include "menus/save_files.hpp"
#include "support/file_call_script.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::Fault;
using test_support::FileCallScript;

// The two records below differ only in map and x, enough for holds to tell which one the slot has.
ResumeRecord record_at(std::int32_t map, float x) {
    ResumeRecord r;
    r.name = "Crash";
    r.x = x;
    r.map_id = map;
    r.camera_pitch = -0.34f;
    r.camera_distance = 25.5f;
    return r;
}

const ResumeRecord old_record = record_at(1, 10);
const ResumeRecord new_record = record_at(2, 20);

std::vector<std::uint8_t> file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool has_temporary_file(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".tmp") return true;
    }
    return false;
}

// True when the slot reads back as exactly this record.
bool holds(const SaveStorage& slot, const ResumeRecord& record) {
    std::string message;
    return !resume_differs(read_checkpoint(slot, message), record);
}

std::vector<std::string> recorded_calls(const SaveStorage& slot) {
    FileCallScript script;
    EXPECT_TRUE(write_checkpoint(slot, new_record, script.seam()));
    return script.calls;
}

// Pins the order of calls: the data is flushed before close and rename, and the folder is fsynced
// after the rename.
TEST(SaveCrash, DataReachesTheDiscBeforeTheRenameAndTheFolderAfterIt) {
    test_support::TempDir dir;
    const SaveStorage slot(dir / "checkpoint.sav");
    EXPECT_EQ(recorded_calls(slot), (std::vector<std::string>{"open", "write", "fsync", "close", "rename",
                                                              "open folder", "fsync", "close"}));
}

TEST(SaveCrash, AFailedCallKeepsTheOldSaveOrLeavesTheNewOne) {
    test_support::TempDir dir;
    const SaveStorage slot(dir / "checkpoint.sav");
    const std::vector<std::string> calls = recorded_calls(slot);
    // A fault at or before the rename must leave the old bytes exactly. After it, the call still
    // reports failure, but the new record must already be in place.
    const auto rename_at =
        static_cast<std::size_t>(std::find(calls.begin(), calls.end(), "rename") - calls.begin());
    for (std::size_t k = 0; k < calls.size(); ++k) {
        for (Fault fault : {Fault::eio, Fault::enospc, Fault::takes_nothing}) {
            // takes_nothing is tried only on the write call.
            if (fault == Fault::takes_nothing && calls[k] != "write") continue;
            SCOPED_TRACE(calls[k] + " at " + std::to_string(k));
            ASSERT_TRUE(write_checkpoint(slot, old_record));
            const auto before = file_bytes(slot.path);
            FileCallScript script;
            script.fault_at = k;
            script.fault = fault;
            EXPECT_FALSE(write_checkpoint(slot, new_record, script.seam()));
            if (k <= rename_at) {
                EXPECT_EQ(file_bytes(slot.path), before);
            } else {
                EXPECT_TRUE(holds(slot, new_record));
            }
            // No temporary file may survive any fault.
            EXPECT_FALSE(has_temporary_file(dir.path()));
        }
    }
}

TEST(SaveCrash, AProcessEndedAtAnyCallLeavesTheOldOrTheNewSave) {
    test_support::TempDir dir;
    const SaveStorage slot(dir / "checkpoint.sav");
    const std::size_t count = recorded_calls(slot).size();
    for (std::size_t k = 0; k < count; ++k) {
        SCOPED_TRACE(k);
        ASSERT_TRUE(write_checkpoint(slot, old_record));
        // The child ends itself at call k through the script. The parent expects exit status 0,
        // which tells that planned exit apart from falling through to _exit(1).
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            FileCallScript script;
            script.fault_at = k;
            script.fault = Fault::exit_process;
            write_checkpoint(slot, new_record, script.seam());
            ::_exit(1);
        }
        const int status = test_support::wait_for(child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_TRUE(holds(slot, old_record) || holds(slot, new_record));
    }
}

TEST(SaveCrash, AKilledGameLeavesOneOfItsSaves) {
    test_support::TempDir dir;
    const SaveStorage slot(dir / "checkpoint.sav");
    // The fixed seed repeats the same kill delays (0 to 3000 microseconds) on every run. The child
    // alternates the two records for ever, so SIGKILL can land anywhere inside a write.
    std::mt19937 random(31337);
    std::uniform_int_distribution<int> delay_us(0, 3000);
    for (int round = 0; round < 100; ++round) {
        ASSERT_TRUE(write_checkpoint(slot, old_record));
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (;;) {
                write_checkpoint(slot, new_record);
                write_checkpoint(slot, old_record);
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
        ::kill(child, SIGKILL);
        test_support::wait_for(child);
        ASSERT_TRUE(holds(slot, old_record) || holds(slot, new_record)) << "round " << round;
    }
}

}  // namespace
