#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_seeds.hpp"
#include "launcher/settings_writer.hpp"
#include "settings/launcher_settings.hpp"
#include "support/settings_writer.hpp"

namespace {

// A record that passes the header and key checks unless the input says
// otherwise, so that the key list and the pack names behind it are reached.
// Byte 0 picks the form, height, samples and a broken key; bytes 1 to 3 the
// three flags; the next 36 shuffle the keys; the rest is the text after them.
std::string record_around(const std::uint8_t* data, std::size_t size) {
    static constexpr std::array<int, 6> heights{540, 720, 900, 1080, 1440, 2160};
    const std::uint8_t pick = data[0];
    const bool older = pick & 1;
    std::ostringstream out;
    out << (older ? "VFPC1 " : "VFPC2 ") << heights[(pick >> 1) % 6] << ' ' << (1 << ((pick >> 4) & 3));
    for (int i = 1; i <= 3; ++i) out << ' ' << (data[i] % 3 == 2 ? 1 : data[i] % 2);
    out << " \"disc \\\"folder\\\"\"";

    // Letters, digits and the keys after them: all named scancodes.
    std::array<int, 61> keys;
    std::iota(keys.begin(), keys.end(), 4);
    std::size_t at = 4;
    for (std::size_t i = 0; i < 36 && at < size; ++i, ++at) std::swap(keys[i], keys[data[at] % keys.size()]);
    const std::size_t count = older ? 30 : 31;
    for (std::size_t i = 0; i < count; ++i) {
        // A set top bit breaks one key: repeated, unnamed, out of range.
        const int key = (pick & 0x80) && i == (pick & 0x1F) ? (i == 0          ? 512
                                                               : (pick & 0x40) ? keys[0]
                                                                               : 0)
                                                            : keys[i];
        out << ' ' << key;
    }
    out << ' ';
    out.write(reinterpret_cast<const char*>(data + at), static_cast<std::streamsize>(size - at));
    return out.str();
}

// Writer-made files in both forms, with packs, and the makings of a record
// whose keys are all named.
fuzz_seeds::Seeds seeds() {
    LauncherSettings s;
    s.render_height = 720;
    s.msaa_samples = 4;
    s.bilinear_filtering = true;
    s.disc_folder = "disc \"folder\"";
    s.enabled_packs = {"high", "low"};
    const auto bytes = [](const std::string& text) {
        return std::vector<std::uint8_t>(text.begin(), text.end());
    };
    std::vector<std::uint8_t> made{0xFF, 0x02, 1, 0, 2};
    for (std::uint8_t i = 0; i < 36; ++i) made.push_back(static_cast<std::uint8_t>(i * 7));
    // The pack lines: what the packs add to the file.
    LauncherSettings no_packs = s;
    no_packs.enabled_packs.clear();
    const std::string packs =
        test_support::launcher_cfg_text(s).substr(test_support::launcher_cfg_text(no_packs).size());
    made.insert(made.end(), packs.begin(), packs.end());
    return {bytes(test_support::launcher_cfg_text(s)), bytes(test_support::launcher_cfg_text(s, "VFPC1")),
            bytes(test_support::launcher_cfg_text(default_launcher_settings())), made};
}

}  // namespace

OSTRANE_FUZZ_SEEDS(seeds)

// Input: a file's content as it is; a first byte 0xFF makes the rest the
// makings of a sound record instead (see record_around).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const bool built = size >= 5 && data[0] == 0xFF;
    std::istringstream in(built ? record_around(data + 1, size - 1)
                                : std::string(reinterpret_cast<const char*>(data), size));
    LauncherSettings s = parse_launcher_settings(in);
    bool seen[512] = {};
    for (std::int32_t key : s.key_bindings) {
        if (key < 1 || key > 511 || seen[key]) std::abort();
        seen[key] = true;
    }
    for (const auto& pack : s.enabled_packs) {
        if (pack.empty() || pack != pack.filename() || pack == "." || pack == "..") std::abort();
    }
    // Whatever the reader keeps, the launcher writes back unchanged.
    std::istringstream written(format_launcher_settings(s));
    if (parse_launcher_settings(written) != s) std::abort();
    return 0;
}
