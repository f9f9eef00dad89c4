#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Version numbers are major x 1,000,000 + minor x 1,000 + patch.
inline constexpr std::uint32_t launcher_version = 1002;

// How often a running check is polled, and how long it may take by default.
inline constexpr std::chrono::milliseconds update_poll_interval{200};
inline constexpr std::chrono::milliseconds update_check_deadline{20'000};

// "v0.1.2" for 1002.
std::string format_version(std::uint32_t number);

// A release package: the outside updater "OstraneUpdate" and "START-HERE.txt"
// beside the launcher.
bool updater_present(const std::filesystem::path& launcher_folder);

// How a finished process ended.
struct ProcessEnd {
    bool exited = true;  // false: ended by a signal
    int exit_code = 0;
    std::string output;  // what it wrote to standard output
};

// The updater's answer to "--check": its standard output holds the newest
// version in decimal, digits then an optional line feed, with exit status 0.
// At most the first 64 bytes are looked at. Anything else, or a value of
// 1,000,000,000 or more, is no answer: 0.
std::uint32_t update_answer(const ProcessEnd& end);

// What the update check needs of the system, swapped by tests.
struct UpdateSystem {
    using Clock = std::chrono::steady_clock;
    using ProcessId = int;

    std::filesystem::path launcher_folder;
    std::chrono::milliseconds deadline = update_check_deadline;
    // The release page the button opens in a local build; empty: nothing.
    std::string release_page;
    // Starts a program with arguments in a folder; none when it cannot start.
    std::function<std::optional<ProcessId>(const std::filesystem::path& program,
                                           const std::vector<std::string>& arguments,
                                           const std::filesystem::path& folder)>
        start;
    // How the process ended, or none while it runs.
    std::function<std::optional<ProcessEnd>(ProcessId)> poll;
    // Forgets a process, finished or not.
    std::function<void(ProcessId)> release;
    // Starts a program the launcher does not wait for; false when it cannot.
    std::function<bool(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                       const std::filesystem::path& folder)>
        start_detached;
    std::function<void(std::string_view url)> open_url;
    std::function<Clock::time_point()> now = Clock::now;
};

// The release page this build was configured with (empty by default).
std::string_view configured_release_page();

// The update row of the dialog: status text, button, and the running check.
struct UpdateCheck {
    std::string status;
    std::string button_text = "Check for updates";
    bool button_enabled = true;
    std::uint32_t available = 0;  // 0: no update known
    std::optional<UpdateSystem::ProcessId> process;
    UpdateSystem::Clock::time_point deadline{};

    bool checking() const { return process.has_value(); }
};

// Shows the version; without the updater the row reads "Local build" and the
// button "GitHub releases". With it, and when asked and no check runs, starts
// "OstraneUpdate --check" in the launcher's folder.
void start_update_check(UpdateCheck& check, const UpdateSystem& system, bool start);

// The poll of a running check: finishes it when the process ended or the
// deadline passed.
void poll_update_check(UpdateCheck& check, const UpdateSystem& system);

// Lets the process go and shows the result of a version answer (0: none).
void finish_update_check(UpdateCheck& check, const UpdateSystem& system, std::uint32_t version);

// What the button led to.
enum class UpdateButtonResult { stay, close_dialog };

// The update button: the release page in a local build, else a new check when
// no update is known, else `ask_install` and, on yes, "OstraneUpdate
// --install <version>" started detached; the dialog then closes. A failed
// start raises "Cannot start updater. Download the ZIP from GitHub Releases.".
UpdateButtonResult on_update_button(UpdateCheck& check, const UpdateSystem& system,
                                    const std::function<bool()>& ask_install);

// The question asked before an install.
inline constexpr std::string_view update_question_title = "Update Ostrane Native";
inline constexpr std::string_view update_question_text =
    "Close the game and any other launchers first. Unsaved settings will be lost.\n\nDownload the update "
    "from "
    "GitHub and restart the launcher?";
