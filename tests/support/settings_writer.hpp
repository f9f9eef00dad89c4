#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "settings/launcher_settings.hpp"

namespace test_support {

// "launcher.cfg" as the launcher writes it: line 1 the magic and five header
// numbers, line 2 the quoted disc folder, line 3 every binding followed by a
// blank, then one quoted pack name a line. Quoted strings escape '"' and '\'
// with a backslash. The "VFPC1" form has the first thirty bindings only.
std::string launcher_cfg_text(const LauncherSettings& settings, std::string_view magic = "VFPC2");

}  // namespace test_support

// Lets test failures show a record field by field.
void PrintTo(const LauncherSettings& settings, std::ostream* out);
