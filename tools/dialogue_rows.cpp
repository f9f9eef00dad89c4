// Checks the rule that finds the dialogue rows the game does not list, on a
// disc: dialogue_rows <disc folder>. For the event data and its companion
// files it prints "entry m D G H v" for every group message whose speaker
// call it finds (G and H "-" where there is none), then compares every
// listed row whose speaker call stands at its D with what the rule finds,
// and exits with 1 on a difference (2 when the disc cannot be read).
#include <fmt/format.h>

#include <array>
#include <cstdio>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

#include "data/archive.hpp"
#include "data/disc_folder.hpp"
#include "story/dialogue_steps.hpp"
#include "story/event_state.hpp"

namespace {

constexpr std::array<std::int32_t, 13> event_files{17133, 17136, 17137, 17147, 17158, 17187, 17191,
                                                   17195, 17242, 17243, 17248, 17249, 17256};
constexpr std::array<DialogueGroup, 5> groups{DialogueGroup::step_710, DialogueGroup::step_832,
                                              DialogueGroup::step_1002, DialogueGroup::step_1217,
                                              DialogueGroup::step_1522};
// Every group's messages lie in this range.
constexpr std::int32_t first_message = 734;
constexpr std::int32_t last_message = 1634;

std::string offset_text(const std::optional<std::uint64_t>& offset) {
    return offset ? std::to_string(*offset) : "-";
}

std::string row_text(const DialogueRow& row) {
    return fmt::format("{} {} {}", row.d, offset_text(row.g), offset_text(row.h));
}

// A file without the entry, or a message without its speaker call, has no row.
std::optional<std::span<const std::uint8_t>> member_of(std::span<const std::uint8_t> file,
                                                       std::uint32_t index) {
    try {
        return mrg_entry(file, index);
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
}

std::optional<DialogueRow> derived(std::span<const std::uint8_t> member, std::int32_t m,
                                   DialogueGroup group) {
    try {
        return derive_dialogue_row(member, m, group);
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
}

// Prints the rows of one file; returns how many listed rows the rule misses.
int check_file(std::int32_t archive_entry, std::span<const std::uint8_t> file) {
    int differences = 0;
    for (const DialogueGroup group : groups) {
        for (std::int32_t m = first_message; m <= last_message; ++m) {
            if (!in_dialogue_group(group, m)) continue;
            const auto member = member_of(file, dialogue_entry(group, m));
            if (!member) continue;
            if (const auto row = derived(*member, m, group))
                fmt::print("{} {} {} {}\n", archive_entry, m, row_text(*row), row->code);
        }
        for (const ListedDialogueRow& listed : listed_dialogue_rows(group)) {
            const auto member = member_of(file, dialogue_entry(group, listed.m));
            if (!member || !dialogue_speaker_at(*member, listed.m, group, listed.row.d)) continue;
            const auto row = derived(*member, listed.m, group);
            if (row && row->d == listed.row.d && row->g == listed.row.g && row->h == listed.row.h) continue;
            fmt::print(stderr, "{} {} listed {}, found {}\n", archive_entry, listed.m, row_text(listed.row),
                       row ? row_text(*row) : "none");
            ++differences;
        }
    }
    return differences;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("Usage: dialogue_rows <disc folder>\n", stderr);
        return 2;
    }
    try {
        const auto archive = disc_archive_path(argv[1]);
        int differences = 0;
        for (const std::int32_t entry : event_files)
            differences += check_file(entry, read_asset(archive, {}, entry).bytes);
        std::fflush(stdout);
        return differences == 0 ? 0 : 1;
    } catch (const std::exception& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
}
