#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "fuzz_seeds.hpp"
#include "settings/option_tables.hpp"
#include "support/test_disc.hpp"

namespace {

constexpr std::size_t counts_offset = 221'056;
constexpr std::size_t defaults_offset = 221'072;
constexpr std::size_t table_end = defaults_offset + 7;

const std::filesystem::path& options_file() {
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("fuzz_option_tables." + std::to_string(getpid()) + ".cfg");
    // Gone when the run ends, so that runs leave nothing behind in the temporary folder.
    static const struct Remover {
        ~Remover() {
            std::error_code ec;
            std::filesystem::remove(path, ec);
        }
    } remover;
    return path;
}

// The test disc's tables, read with a file of changed values, with a file
// that is not one, and with none.
fuzz_seeds::Seeds seeds() {
    const std::vector<std::uint8_t> entry = test_support::option_tables_entry();
    const auto input = [&](std::uint8_t control, const std::string& file) {
        std::vector<std::uint8_t> bytes(entry.begin() + counts_offset, entry.begin() + counts_offset + 7);
        bytes.insert(bytes.end(), entry.begin() + defaults_offset, entry.begin() + defaults_offset + 7);
        bytes.push_back(control);
        bytes.push_back(0);
        bytes.insert(bytes.end(), file.begin(), file.end());
        return bytes;
    };
    return {input(0, test_support::game_cfg_text({2, 1, 2, 3, 0, 0, 1})), input(0, "game.cfg"), input(2, "")};
}

}  // namespace

OSTRANE_FUZZ_SEEDS(seeds)

// Input: seven counts, seven defaults, a control byte (bit 0: cut the entry
// short by the next byte's amount; bit 1: no options file), then the options
// file's text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 16) return 0;
    static std::vector<std::uint8_t> entry;
    entry.assign(table_end, 0);
    std::copy(data, data + 7, entry.begin() + counts_offset);
    std::copy(data + 7, data + 14, entry.begin() + defaults_offset);
    const std::uint8_t control = data[14];
    if (control & 1) entry.resize(table_end - 1 - data[15] % 24);

    std::filesystem::path path;
    if (!(control & 2)) {
        path = options_file();
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(data + 16), static_cast<std::streamsize>(size - 16));
    }
    try {
        load_game_options(entry, path);
        const OptionTables& t = g_option_tables;
        if (t.counts != OptionValues{3, 4, 4, 4, 2, 2, 2} || !options_valid(t.defaults) ||
            !options_valid(t.current) || t.mono.load() != (t.current[6] != 0) || options_path != path) {
            std::abort();
        }
    } catch (const std::out_of_range& e) {
        if (std::string_view(e.what()) != "invalid vector subscript" || entry.size() == table_end)
            std::abort();
    } catch (const std::runtime_error& e) {
        if (std::string_view(e.what()) != "Invalid SUB config tables") std::abort();
    }
    return 0;
}
