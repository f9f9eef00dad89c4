// The title art, the memory-card background and the name entry's backdrop,
// each loaded by its screen's own loader from a damaged archive entry: the
// entry with its full-screen picture cut to a few rows, damaged three bytes
// an edit (see support/fixture_edits.hpp) and handed to the asset reader as
// the entry's replacement file in the mods folder. Asked for by name, the
// entry is loaded undamaged with the picture as the test disc holds it
// ("disc", the height the screens widen) or as tall as a reader lets a
// picture be ("tall"). The first byte picks the art (its value mod 3); the
// rest are the edits or the name. The only errors allowed are the picture
// readers' and SDL's own.
#include <SDL.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "fuzz_seeds.hpp"
#include "menus/name_entry.hpp"
#include "menus/save_screen.hpp"
#include "menus/title_loop.hpp"
#include "picture_fuzz.hpp"
#include "settings/launcher_settings.hpp"
#include "support/afs_writer.hpp"
#include "support/disc_writer.hpp"
#include "support/fixture_edits.hpp"
#include "support/picture_writer.hpp"
#include "support/sdl_target.hpp"
#include "support/temp_dir.hpp"
#include "support/test_disc.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::Bytes;

constexpr std::int32_t title_entry = 25752;
constexpr std::int32_t card_background_entry = 25737;
constexpr std::int32_t backdrop_entry = 450;

// The full-screen picture's heights. The damaged one is short, so that every
// picture and texture an input makes stays small: one of the disc's height
// makes a few megabytes of them, each a fresh allocation under the address
// sanitizer. Damage to a taller picture reaches nothing that damage to the
// short one and the taller one undamaged do not: the headers are the same,
// and these flat or two-colour pictures widen along the same path whatever
// their colours. On the disc the picture is as short as the screens widen.
constexpr std::uint32_t short_height = 32;
constexpr std::uint32_t disc_height = 448;
// 512 x 32,768 pixels is as much RGBA as one picture may decode to; widened
// to 684 columns it would pass the fuzzing run's allocation limit. The title
// background shares its container's limit with nine small pictures, which
// leave it 32,683 rows.
constexpr std::uint32_t tallest = 32'768;
constexpr std::uint32_t tallest_title_background = 32'683;

// One art's entry with its full-screen picture `height` rows high.
Bytes art_entry(std::int32_t entry, std::uint32_t height) {
    using test_support::flat_picture;
    if (entry == title_entry) return test_support::test_title_entry(height);
    if (entry == card_background_entry) {
        return test_support::MrgContainer{
            .members = {flat_picture(512, height, test_support::test_card_background_colour)}}
            .bytes();
    }
    return flat_picture(512, height, test_support::test_backdrop_colour);
}

Bytes tall_entry(std::int32_t entry) {
    return art_entry(entry, entry == title_entry ? tallest_title_background : tallest);
}

// One art: its short entry, damaged by the inputs, whether the disc's and
// the tall picture have been loaded, and where its replacement file lies.
struct Art {
    std::int32_t entry;
    Bytes short_entry = art_entry(entry, short_height);
    bool disc_loaded = false;
    bool tall_loaded = false;
    fs::path file{};
};

// The glyph font the name entry reads besides its backdrop, never damaged:
// three pages like the test disc's font, but small ones.
Bytes small_font() {
    test_support::IndexedImage page;
    page.width = 16;
    page.height = 16;
    page.depth = 4;
    const Bytes bytes = page.bytes();
    return test_support::FiFont{.pages = {bytes, bytes, bytes}, .first_count = 2, .second_count = 1}.bytes();
}

struct Setup {
    test_support::TempDir folder;
    fs::path archive = folder / "AFSLIST0.AFS";
    fs::path mods = folder / "mods";
    test_support::SoftwareTarget target = test_support::make_software_target(16, 16);
    std::array<Art, 3> arts{{{title_entry}, {card_background_entry}, {backdrop_entry}}};

    Setup() {
        // What the name entry reads besides its backdrop: the portrait, the
        // glyph font and the keyboard table.
        test_support::AfsWriter disc;
        disc.sd0_entry(0, test_support::keyboard_table_entry());
        disc.sd0_entry(13, small_font());
        disc.sd0_entry(490, test_support::MrgContainer{.members = {test_support::flat_picture(
                                                           64, 64, test_support::test_portrait_colour)}}
                                .bytes());
        disc.write(archive);
        g_launcher_settings.loose_files_enabled = true;
        g_launcher_settings.enabled_packs.clear();
        for (Art& art : arts)
            art.file = test_support::write_mod_entry(mods, {}, static_cast<std::uint32_t>(art.entry), {});
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

// Writes the bytes over the file where they lie and cuts it to their length.
// A file emptied and written again is sent to the disk at once by some file
// systems, and the tall entries are 16 MiB.
void overwrite(const fs::path& file, std::span<const std::uint8_t> bytes) {
    {
        std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) std::abort();
    }
    fs::resize_file(file, bytes.size());
}

void load(std::size_t art, const Setup& s) {
    SDL_Renderer* renderer = s.target.renderer.get();
    if (art == 0) {
        (void)load_title_art(renderer, s.archive, s.mods);
    } else if (art == 1) {
        SaveScreen screen;
        begin_save_screen(screen, renderer, s.archive, s.mods, std::nullopt);
    } else {
        (void)build_name_entry(renderer, s.archive, s.mods);
    }
}

bool expected_error(std::string_view message) {
    // Or a texture SDL cannot make.
    return picture_fuzz::is_picture_error(message) || message == SDL_GetError();
}

// Each art short, as on the disc and tall, undamaged.
fuzz_seeds::Seeds seeds() {
    fuzz_seeds::Seeds out;
    for (std::uint8_t art = 0; art < 3; ++art) {
        out.push_back({art});
        out.push_back({art, 'd', 'i', 's', 'c'});
        out.push_back({art, 't', 'a', 'l', 'l'});
    }
    return out;
}

}  // namespace

OSTRANE_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    Setup& s = setup();
    const std::size_t art_index = data[0] % 3u;
    Art& art = s.arts[art_index];
    std::span<const std::uint8_t> edits(data + 1, size - 1);
    // The disc's and the tall picture are loaded only undamaged, by an input
    // that asks for one by name (see the heights above). Undamaged, each
    // loads the same way every time, so only the first such input of a
    // process loads it: the tall ones take a second each, and mutating the
    // first byte of a named input keeps the name.
    const std::string_view name(reinterpret_cast<const char*>(edits.data()), edits.size());
    if (name == "disc" || name == "tall") {
        const bool tall = name == "tall";
        bool& loaded = tall ? art.tall_loaded : art.disc_loaded;
        if (loaded) return 0;
        loaded = true;
        overwrite(art.file, tall ? tall_entry(art.entry) : art_entry(art.entry, disc_height));
    } else {
        const test_support::Damage damage(art.short_entry, edits);
        overwrite(art.file, art.short_entry);
    }
    try {
        load(art_index, s);
    } catch (const std::exception& e) {
        if (!expected_error(e.what())) {
            std::fprintf(stderr, "unexpected error: %s\n", e.what());
            std::abort();
        }
    }
    return 0;
}
