/*
 * Drives the dialog's update row: it checks whether the outside updater sits beside the launcher,
 * runs its check as a child process through the swappable UpdateSystem, and turns the printed
 * version into status text and button state. start_update_check starts the process and sets a
 * deadline, poll_update_check is called repeatedly until the process ends or the deadline passes,
 * and finish_update_check releases the process and fills the row. All state lives in the caller's
 * UpdateCheck.
 */
#include "launcher/update_check.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>

#include "platform/file_names.hpp"

#ifndef OSTRANE_RELEASE_PAGE
// Empty unless the build defines it; an empty page makes the local-build button open nothing.
#define OSTRANE_RELEASE_PAGE ""
#endif

namespace {

// Answers at or above this count as none, and digit accumulation saturates here so a long digit
// string cannot overflow.
constexpr std::uint32_t no_answer_from = 1'000'000'000;
constexpr std::size_t answer_bytes = 64;

std::filesystem::path updater_program(const UpdateSystem& system) {
    return system.launcher_folder / "OstraneUpdate";
}

std::string status_line(std::string_view text) {
    return format_version(launcher_version) + "   /   " + std::string(text);
}

}  // namespace

std::string format_version(std::uint32_t number) {
    // Example: 1002 gives v0.1.2, and 2003004 gives v2.3.4.
    return fmt::format("v{}.{}.{}", number / 1'000'000, number / 1'000 % 1'000, number % 1'000);
}

bool updater_present(const std::filesystem::path& launcher_folder) {
    return platform::exists_or_raise(launcher_folder / "OstraneUpdate") &&
           platform::exists_or_raise(launcher_folder / "START-HERE.txt");
}

std::string_view configured_release_page() {
    return OSTRANE_RELEASE_PAGE;
}

std::uint32_t update_answer(const ProcessEnd& end) {
    if (!end.exited || end.exit_code != 0) return 0;
    std::string_view text = std::string_view(end.output).substr(0, answer_bytes);
    // Only one trailing line feed is dropped, so "1002\n\n" fails the digit test below.
    if (text.ends_with('\n')) text.remove_suffix(1);
    if (text.empty()) return 0;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        value = std::min<std::uint64_t>(value * 10 + static_cast<std::uint64_t>(c - '0'), no_answer_from);
    }
    return value >= no_answer_from ? 0 : static_cast<std::uint32_t>(value);
}

void start_update_check(UpdateCheck& check, const UpdateSystem& system, bool start) {
    check.available = 0;
    if (!updater_present(system.launcher_folder)) {
        check.status = status_line("Local build");
        check.button_text = "GitHub releases";
        return;
    }
    // When not asked, or while a check runs, the row keeps its text; available was still cleared
    // above.
    if (!start || check.checking()) return;
    check.button_enabled = false;
    check.status = status_line("Checking for updates...");
    check.process = system.start(updater_program(system), {"--check"}, system.launcher_folder);
    check.deadline = system.now() + system.deadline;
    // A process that cannot start finishes at once as no answer, so the row reads "Could not check
    // for updates" and the button is enabled again.
    if (!check.process) finish_update_check(check, system, 0);
}

void poll_update_check(UpdateCheck& check, const UpdateSystem& system) {
    if (!check.process) return;
    if (const std::optional<ProcessEnd> end = system.poll(*check.process)) {
        finish_update_check(check, system, update_answer(*end));
    } else if (system.now() >= check.deadline) {
        finish_update_check(check, system, 0);
    }
}

void finish_update_check(UpdateCheck& check, const UpdateSystem& system, std::uint32_t version) {
    if (check.process) {
        system.release(*check.process);
        check.process.reset();
    }
    const std::uint32_t v = version < no_answer_from ? version : 0;
    // Example with launcher_version 1002: an answer of 1002 reads "Up to date", and 1003 sets
    // available and the button "Update to v0.1.3".
    check.available = v > launcher_version ? v : 0;
    check.status = status_line(v == 0                  ? "Could not check for updates"
                               : v <= launcher_version ? "Up to date"
                                                       : "Update available");
    check.button_text = check.available ? "Update to " + format_version(v) : "Check for updates";
    check.button_enabled = true;
}

UpdateButtonResult on_update_button(UpdateCheck& check, const UpdateSystem& system,
                                    const std::function<bool()>& ask_install) {
    if (!updater_present(system.launcher_folder)) {
        if (!system.release_page.empty()) system.open_url(system.release_page);
        return UpdateButtonResult::stay;
    }
    if (check.available == 0) {
        start_update_check(check, system, true);
        return UpdateButtonResult::stay;
    }
    // A no leaves the check state untouched and the dialog open.
    if (!ask_install()) return UpdateButtonResult::stay;
    if (!system.start_detached(updater_program(system), {"--install", fmt::format("{}", check.available)},
                               system.launcher_folder)) {
        throw std::runtime_error("Cannot start updater. Download the ZIP from GitHub Releases.");
    }
    return UpdateButtonResult::close_dialog;
}
