/*
 * Drives the update check against a FakeSystem that fills an UpdateSystem with callbacks recording
 * each started or detached run, its folder, released process ids and opened addresses, plus a
 * clock moved by hand. start_update_check launches the updater with --check, poll_update_check
 * reads the process end and turns it into status and button text, and on_update_button checks
 * again, asks before installing, or opens the release page. update_answer parses the checker's
 * output into a version, where 0 means no usable answer.
 */
#include "launcher/update_check.hpp"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/expect_error.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A fake process table and clock behind an UpdateSystem.
struct FakeSystem {
    test_support::TempDir dir;
    // Value-initialised and moved only by the tests; 19.999 s after a start the check still runs,
    // so the deadline counts from the start time.
    UpdateSystem::Clock::time_point clock{};
    bool start_works = true;
    bool detached_works = true;
    std::optional<ProcessEnd> answer;               // none: the check runs on
    std::vector<std::vector<std::string>> started;  // "--check" runs
    std::vector<std::vector<std::string>> detached;
    std::vector<fs::path> folders;
    std::vector<UpdateSystem::ProcessId> released;
    std::vector<std::string> opened;

    // Both files make the folder look installed; removing START-HERE.txt turns it into a local
    // build, which starts no check.
    FakeSystem() {
        test_support::write_file(dir / "OstraneUpdate", std::string_view("#!/bin/sh\n"));
        test_support::write_file(dir / "START-HERE.txt", std::string_view("read me"));
    }

    // The callbacks capture this, so the fake must outlive every UpdateSystem it returns.
    UpdateSystem system() {
        return {
            .launcher_folder = dir.path(),
            .deadline = 20s,
            .release_page = "https://example.invalid/releases",
            .start = [this](const fs::path& program, const std::vector<std::string>& arguments,
                            const fs::path& folder) -> std::optional<int> {
                if (!start_works) return std::nullopt;
                EXPECT_EQ(program, dir / "OstraneUpdate");
                started.push_back(arguments);
                folders.push_back(folder);
                // Ids count the runs, so the first check is process 1, the id the tests expect to
                // be released.
                return static_cast<int>(started.size());
            },
            .poll = [this](int) { return answer; },
            .release = [this](int id) { released.push_back(id); },
            .start_detached =
                [this](const fs::path& program, const std::vector<std::string>& arguments,
                       const fs::path& folder) {
                    EXPECT_EQ(program, dir / "OstraneUpdate");
                    folders.push_back(folder);
                    detached.push_back(arguments);
                    return detached_works;
                },
            .open_url = [this](std::string_view url) { opened.emplace_back(url); },
            .now = [this] { return clock; },
        };
    }
};

ProcessEnd exited(std::string output, int code = 0) {
    return {.exited = true, .exit_code = code, .output = output};
}

// The cases pin the parser: only a run that exited with code 0 counts, its output must be decimal
// digits with at most one trailing newline and no space or carriage return, and values above
// 999'999'999 fail; each failure gives 0. format_version splits the number into groups of three
// digits, 12'345'678 giving v12.345.678, so the launcher's v0.1.2 is 1002.
TEST(UpdateCheck, VersionsAndAnswers) {
    EXPECT_EQ(format_version(launcher_version), "v0.1.2");
    EXPECT_EQ(format_version(12'345'678), "v12.345.678");

    struct Case {
        ProcessEnd end;
        std::uint32_t version;
    };
    const Case cases[] = {
        {exited("1002\n"), 1002},
        {exited("1003"), 1003},
        {exited("999999999"), 999'999'999},
        {exited("0"), 0},
        {exited(""), 0},
        {exited("\n"), 0},
        {exited("abc"), 0},
        {exited(" 1003"), 0},
        {exited("1003\n\n"), 0},
        {exited("1003\r\n"), 0},
        {exited("1000000000"), 0},
        {exited(std::string(70, '1')), 0},
        {exited("1003", 1), 0},
        {{.exited = false, .exit_code = 9, .output = "1003"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.end.output);
        EXPECT_EQ(update_answer(c.end), c.version);
    }
}

TEST(UpdateCheck, ACheckShowsItsResult) {
    struct Case {
        std::optional<ProcessEnd> answer;
        const char* status;
        const char* button;
    };
    // Against the launcher's 1002, a lower answer such as 5 still reads as up to date, 1003 offers
    // that version, and an answer of 0 reads as a failed check.
    const Case cases[] = {
        {exited("1002\n"), "v0.1.2   /   Up to date", "Check for updates"},
        {exited("5"), "v0.1.2   /   Up to date", "Check for updates"},
        {exited("1003"), "v0.1.2   /   Update available", "Update to v0.1.3"},
        {exited("1000000000"), "v0.1.2   /   Could not check for updates", "Check for updates"},
        {exited("1003", 1), "v0.1.2   /   Could not check for updates", "Check for updates"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        FakeSystem fake;
        const UpdateSystem system = fake.system();
        UpdateCheck check;
        start_update_check(check, system, true);
        EXPECT_EQ(check.status, "v0.1.2   /   Checking for updates...");
        EXPECT_FALSE(check.button_enabled);
        EXPECT_EQ(fake.started, (std::vector<std::vector<std::string>>{{"--check"}}));
        EXPECT_EQ(fake.folders, std::vector<fs::path>{fake.dir.path()});

        poll_update_check(check, system);  // still running
        EXPECT_TRUE(check.checking());
        start_update_check(check, system, true);  // no second check while one runs
        EXPECT_EQ(fake.started.size(), 1u);

        fake.answer = c.answer;
        // Once the fake reports an end, one poll finishes the check and releases process 1.
        poll_update_check(check, system);
        EXPECT_FALSE(check.checking());
        EXPECT_EQ(fake.released, std::vector<int>{1});
        EXPECT_EQ(check.status, c.status);
        EXPECT_EQ(check.button_text, c.button);
        EXPECT_TRUE(check.button_enabled);
    }
}

// With the 20 s deadline, 19.999 s after the start the check still runs, and one more millisecond
// ends it with no result while still releasing the process. A start that fails ends the check at
// once and leaves the button usable.
TEST(UpdateCheck, TheDeadlineAndAFailedStartGiveNoResult) {
    FakeSystem fake;
    const UpdateSystem system = fake.system();
    UpdateCheck check;
    start_update_check(check, system, true);
    fake.clock += 19'999ms;
    poll_update_check(check, system);
    EXPECT_TRUE(check.checking());
    fake.clock += 1ms;
    poll_update_check(check, system);
    EXPECT_FALSE(check.checking());
    EXPECT_EQ(fake.released, std::vector<int>{1});
    EXPECT_EQ(check.status, "v0.1.2   /   Could not check for updates");

    fake.start_works = false;
    UpdateCheck failed;
    start_update_check(failed, system, true);
    EXPECT_FALSE(failed.checking());
    EXPECT_TRUE(failed.button_enabled);
    EXPECT_EQ(failed.status, "v0.1.2   /   Could not check for updates");
}

TEST(UpdateCheck, TheButton) {
    FakeSystem fake;
    const UpdateSystem system = fake.system();
    UpdateCheck check;
    int asked = 0;
    bool yes = false;
    const auto ask = [&] {
        ++asked;
        return yes;
    };

    // Up to date: the button checks again.
    fake.answer = exited("1002");
    start_update_check(check, system, true);
    poll_update_check(check, system);
    // Up to date, the button starts a second --check run without asking; that run is polled below
    // with the newer answer.
    EXPECT_EQ(on_update_button(check, system, ask), UpdateButtonResult::stay);
    EXPECT_EQ(fake.started.size(), 2u);
    EXPECT_EQ(asked, 0);

    // An update: asked first; No keeps everything.
    fake.answer = exited("1003\n");
    poll_update_check(check, system);
    // ask is called before anything runs; returning false leaves no detached run and keeps the
    // dialog.
    EXPECT_EQ(on_update_button(check, system, ask), UpdateButtonResult::stay);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(fake.detached.empty());

    // Yes, but the updater does not start: the error, the dialog stays.
    yes = true;
    fake.detached_works = false;
    // A failed detached start throws while the check keeps its answer, so the next press asks
    // again.
    EXPECT_TRUE(test_support::raises<std::runtime_error>([&] { on_update_button(check, system, ask); },
                                                         "Cannot start updater. Download the ZIP from GitHub "
                                                         "Releases."));
    fake.detached_works = true;
    EXPECT_EQ(on_update_button(check, system, ask), UpdateButtonResult::close_dialog);
    // The installer runs detached in the launcher folder with --install and the version found, and
    // no page is opened.
    EXPECT_EQ(fake.detached.back(), (std::vector<std::string>{"--install", "1003"}));
    EXPECT_EQ(fake.folders.back(), fake.dir.path());
    EXPECT_TRUE(fake.opened.empty());
}

// Without START-HERE.txt no --check run starts; the button opens the release page without asking,
// and opens nothing once that address is empty.
TEST(UpdateCheck, ALocalBuildOpensTheReleasePage) {
    FakeSystem fake;
    fs::remove(fake.dir / "START-HERE.txt");
    UpdateSystem system = fake.system();
    UpdateCheck check;
    start_update_check(check, system, true);
    EXPECT_TRUE(fake.started.empty());
    EXPECT_EQ(check.status, "v0.1.2   /   Local build");
    EXPECT_EQ(check.button_text, "GitHub releases");
    const auto never = [] {
        ADD_FAILURE() << "asked";
        return true;
    };
    EXPECT_EQ(on_update_button(check, system, never), UpdateButtonResult::stay);
    EXPECT_EQ(fake.opened, std::vector<std::string>{"https://example.invalid/releases"});

    system.release_page.clear();
    on_update_button(check, system, never);
    EXPECT_EQ(fake.opened.size(), 1u);
    EXPECT_TRUE(fake.started.empty());
}

}  // namespace
