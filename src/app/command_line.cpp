/*
 * Turns the program's arguments into a CommandLine and, for --dev, a developer selection stored in
 * g_dev_selection. read_command_line walks the arguments from index 1, takes the next argument as
 * the value of a path option, and reads four numbers for --dev through read_dev_argument, which
 * moves the shared index forward itself. Any argument it does not recognise raises the usage text.
 */
#include "app/command_line.hpp"

#include <SDL.h>

#include <stdexcept>

#include "data/dev_selection.hpp"
#include "platform/errors.hpp"
#include "platform/file_names.hpp"

std::int32_t read_dev_argument(std::span<const std::string> args, std::size_t& index) {
    ++index;
    if (index >= args.size()) platform::throw_vector_subscript();
    const std::string& text = args[index];
    // At most five digits keeps the value below 100000, so the sum below cannot overflow an int32;
    // leading zeros are allowed, so "007" reads as 7.
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) {
        throw std::runtime_error("Invalid developer argument");
    }
    std::int32_t value = 0;
    for (char c : text) value = value * 10 + (c - '0');
    return value;
}

void read_command_line(std::span<const std::string> args, CommandLine& line) {
    const std::size_t count = args.size();
    for (std::size_t i = 1; i < count; ++i) {
        const std::string& arg = args[i];
        // A value option takes the next argument whatever it is; as the last
        // argument it is just an unknown one.
        const bool has_value = i + 1 < count;
        if (arg == "--data" && has_value) {
            line.data = platform::path_from_utf8(args[++i]);
        } else if (arg == "--mods" && has_value) {
            line.mods = platform::path_from_utf8(args[++i]);
        } else if (arg == "--settings" && has_value) {
            line.settings = platform::path_from_utf8(args[++i]);
        } else if (arg == "--smoke") {
            line.smoke = true;
        } else if (arg == "--fonts") {
            line.fonts = true;
        } else if (arg == "--dev" && i + 4 < count) {
            DevSelection selection;
            selection.tool = read_dev_argument(args, i);
            selection.target = read_dev_argument(args, i);
            selection.option = read_dev_argument(args, i);
            selection.party = read_dev_argument(args, i);
            selection.probe = SDL_getenv("OSTRANE_DEV_PROBE") != nullptr;
            g_dev_selection = selection;
            if (selection.tool == 0) throw std::runtime_error("Select a developer tool");
        } else {
            throw std::runtime_error(usage_text);
        }
    }
}
