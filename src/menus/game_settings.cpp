/*
 * Applies and stores the seven option values and runs the options page of the camp menu.
 * config_menu_input keeps a cursor over nine rows (seven options, reset and back) and the value
 * shown for that row. On confirm it builds a full set of values and passes it to
 * save_game_settings. That function writes the options file when needed and only then updates
 * g_option_tables.
 */
#include "menus/game_settings.hpp"

#include <string>

#include "media/game_audio.hpp"
#include "menus/camp_menu.hpp"

bool save_game_settings(const OptionValues& values, const platform::FileReplaceCalls& calls) {
    if (!options_valid(values)) return false;
    OptionTables& tables = g_option_tables;
    // The file is written only when a path is set and the values differ from those in use; each
    // value is written as one character, '0' plus the value.
    if (!options_path.empty() && values != tables.current) {
        std::string text = "VFCONFIG1 ";
        for (const std::uint8_t value : values) text += static_cast<char>('0' + value);
        text += '\n';
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
        // The file is written before the tables change, so a failed write leaves the options in
        // use untouched.
        if (!platform::replace_file(options_path, {bytes, text.size()}, calls)) return false;
    }
    tables.current = values;
    // The mixer reads the flag on the audio thread.
    tables.mono.exchange(values[6] != 0);
    return true;
}

namespace {

// Rows 0 to 6 are options, 7 resets to the defaults and 8 goes back, nine rows in all.
constexpr std::int32_t option_rows = 7;
constexpr std::int32_t reset_row = 7;
constexpr std::int32_t back_row = 8;

std::int32_t current_value(std::int32_t row) {
    return row < option_rows ? g_option_tables.current[static_cast<std::size_t>(row)] : 0;
}

bool is_shortcut(std::size_t option) {
    return option >= 1 && option <= 3;
}

}  // namespace

void config_menu_input(CampMenu& menu, std::int32_t horizontal, std::int32_t vertical, bool confirm,
                       bool back, bool close) {
    const OptionTables& tables = g_option_tables;
    if (vertical != 0) {
        // The +9 lets up wrap from row 0 to row 8; the value shown is reset to the new row's
        // current value, or 0 on rows 7 and 8.
        menu.config_row = (menu.config_row + vertical + 9) % 9;
        menu.config_value = current_value(menu.config_row);
        play_sound(252);
        return;
    }
    if (horizontal != 0 && menu.config_row < option_rows) {
        const std::int32_t count = tables.counts[static_cast<std::size_t>(menu.config_row)];
        // Adding count keeps the sum non-negative: value 0 of 3 with left gives (0 + 3 - 1) % 3 =
        // 2.
        menu.config_value = (menu.config_value + count + horizontal) % count;
        play_sound(252);
        return;
    }
    if (back) {
        // Back with close sets state 0 (closed); without close it sets state 1 (top menu).
        menu.state = close ? 0 : 1;
        play_sound(254);
        return;
    }
    if (!confirm) return;
    if (menu.config_row == back_row) {
        menu.state = 1;
        play_sound(253);
        return;
    }
    // The reset row saves the defaults as they stand.
    OptionValues values = tables.defaults;
    if (menu.config_row != reset_row) {
        const auto row = static_cast<std::size_t>(menu.config_row);
        const auto chosen = static_cast<std::uint8_t>(menu.config_value);
        // Choosing the value already in use is refused with no write.
        if (chosen == tables.current[row]) {
            play_sound(255);
            return;
        }
        values = tables.current;
        // Two shortcuts never share a key: the one that had it takes this
        // row's old key.
        if (is_shortcut(row) && chosen != 0) {
            // Value 0 is exempt, so several shortcuts may hold it. Example: if row 1 takes key 5
            // while row 3 holds 5, row 3 gets row 1's old key.
            for (std::size_t other = 1; other <= 3; ++other) {
                if (other != row && values[other] == chosen) values[other] = tables.current[row];
            }
        }
        values[row] = chosen;
    }
    if (save_game_settings(values)) {
        play_sound(253);
    } else {
        menu.message = "Could not save game settings.";
        play_sound(255);
    }
}
