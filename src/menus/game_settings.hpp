#pragma once

#include "platform/replace_file.hpp"
#include "settings/option_tables.hpp"

// Makes `values` the options in use and, when they differ from the current
// ones and this run keeps an options file, writes them to it first ("VFCONFIG1
// ", seven digits and a line feed). Returns false, with nothing changed, for
// values that break the options' rule or a write that failed.
bool save_game_settings(const OptionValues& values,
                        const platform::FileReplaceCalls& calls = platform::posix_file_calls());

struct CampMenu;

// One key on the options page: moves between the rows (vertical) and values
// (horizontal), applies the value shown (confirm), and leaves for the top
// menu (back) or closes the camp menu (back with close).
void config_menu_input(CampMenu& menu, std::int32_t horizontal, std::int32_t vertical, bool confirm,
                       bool back, bool close);
