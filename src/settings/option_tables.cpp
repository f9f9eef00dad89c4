/*
 * Loads the game's option counts and defaults from fixed places in entry5, checks them, then reads
 * a saved option line from a file and keeps it only when valid. The tables go to g_option_tables
 * and the file's path to options_path; the mono flag follows option 6 after each load.
 */
#include "settings/option_tables.hpp"

#include <fstream>
#include <stdexcept>
#include <string>

#include "platform/errors.hpp"
#include "platform/file_names.hpp"

OptionTables g_option_tables;
std::filesystem::path options_path;

namespace {

constexpr std::size_t counts_offset = 221'056;
constexpr std::size_t defaults_offset = 221'072;
// Option i takes values 0 to counts[i] - 1.
constexpr OptionValues expected_counts{3, 4, 4, 4, 2, 2, 2};

bool values_valid(const OptionValues& values, const OptionValues& counts) {
    for (std::size_t i = 0; i < option_count; ++i) {
        if (values[i] >= counts[i]) return false;
    }
    // Non-zero values of options 1 to 3 must differ: 2, 2 for options 1 and 2 fails, while 0 may
    // repeat.
    if (values[2] != 0 && values[2] == values[1]) return false;
    if (values[3] != 0 && (values[3] == values[1] || values[3] == values[2])) return false;
    return true;
}

}  // namespace

bool options_valid(const OptionValues& values) {
    return values_valid(values, g_option_tables.counts);
}

void load_game_options(std::span<const std::uint8_t> entry5, const std::filesystem::path& path) {
    // The tables are checked aside, so that a faulty entry leaves the ones in
    // use (and the menus' rule that reads them) as they were.
    OptionValues counts{};
    OptionValues defaults{};
    for (std::size_t i = 0; i < option_count; ++i) {
        // checked_at throws when entry5 is too short.
        counts[i] = platform::checked_at(entry5, counts_offset + i);
        defaults[i] = platform::checked_at(entry5, defaults_offset + i);
    }
    if (counts != expected_counts || !values_valid(defaults, counts)) {
        throw std::runtime_error("Invalid SUB config tables");
    }
    OptionTables& tables = g_option_tables;
    tables.counts = counts;
    tables.defaults = defaults;
    options_path = path;
    // Current values start at the defaults, so a missing or invalid file keeps them.
    tables.current = tables.defaults;

    if (!path.empty()) {
        // A named pipe or a device in the file's place would stall the start.
        std::ifstream in = platform::open_regular_file(path);
        std::string magic, digits;
        // Example: "VFCONFIG1 0120100" passes, with each digit below its count and options 1 and 2
        // at 1 and 2.
        if ((in >> magic >> digits) && magic == "VFCONFIG1" && digits.size() == option_count) {
            OptionValues values{};
            for (std::size_t i = 0; i < option_count; ++i) {
                // A non-digit wraps to a large byte, such as 49 for 'a', and fails the count
                // check.
                values[i] = static_cast<std::uint8_t>(digits[i] - '0');
            }
            if (options_valid(values)) tables.current = values;
        }
    }
    tables.mono.exchange(tables.current[6] != 0);
}
