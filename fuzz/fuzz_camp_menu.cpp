#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "camp_patches.hpp"
#include "fuzz_seeds.hpp"
#include "menus/camp_menu.hpp"
#include "menus/item_list.hpp"
#include "support/fixture_edits.hpp"
#include "support/glbdata_writer.hpp"
#include "support/test_disc.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A game data image the camp menu accepts: nine character rows, class
// records and a starting list of two items.
const Bytes& base_glbdata() {
    static const Bytes image = [] {
        test_support::GlbdataWriter g;
        g.pilots[8] = {};
        g.characters[8] = {};
        g.items[852] = {.name = "Repair Kit", .type = 0, .index = 3, .price = 10};
        g.items[478] = {.name = "Salvaged Arm", .type = 2, .index = 1, .price = -1};
        g.other_members[3] = Bytes(6 * 140, 1);
        g.other_members[11] = {0x54, 0x03, 2, 0, 0xDE, 0x01, 1, 0, 0xFF, 0xFF, 0, 0};
        return g.bytes();
    }();
    return image;
}

// The layout table as far as the descriptions reach: pointers at 205,116, texts
// from 219,008.
const Bytes& base_layout() {
    static const Bytes table = [] {
        Bytes bytes = test_support::option_tables_entry();
        bytes.resize(219'200, 'a');
        for (std::size_t i = 0; i < 132; ++i) bytes[205'116 + 4 * i] = static_cast<std::uint8_t>(i);
        return bytes;
    }();
    return table;
}

bool expected_error(const std::exception& e) {
    const std::string_view message = e.what();
    return message == "Invalid HUD table" || message == "Invalid battle table in glbdata" ||
           message == "invalid array<T, N> subscript" || message == "invalid vector subscript";
}

fuzz_seeds::Seeds make_seeds() {
    return {{1, 0}, {3, 2, 0x40, 0, 0, 0x10, 0}, {0}};
}

// The well-formed images, patched in place for one input and given back
// their bytes after it: copying them for every input cost far more than the
// menu's reads.
struct Images {
    Bytes glbdata = test_support::exact(base_glbdata());
    Bytes layout = test_support::exact(base_layout());
};

}  // namespace

OSTRANE_FUZZ_SEEDS(make_seeds)

// First byte: bit 0 patches the well-formed images (else the rest of the
// input is the game data image itself), bit 1 resumes from a save. Patches are
// six bytes: the image (even: game data, odd: layout table), a 24-bit offset
// and a 16-bit value. The last two bytes choose the item the reads look at.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static Images images;
    std::span<const std::uint8_t> glbdata(data + 1, size - 1);
    std::optional<CampPatches> patches;
    if ((data[0] & 1) != 0) {
        glbdata = images.glbdata;
        patches.emplace(images.glbdata, images.layout, std::span(data, size).subspan(1), false);
    }
    const std::uint32_t item = size >= 3 ? (data[size - 2] | data[size - 1] << 8) % 1000 : 852;

    InventoryBlock inventory;
    std::uint8_t level = 1;
    const std::string name = "Tavrin";
    try {
        CampMenu menu(nullptr, nullptr, glbdata, &inventory, &level, &name, (data[0] & 2) != 0);
        // Lent to the menu for this input and taken back below.
        menu.layout_table.swap(images.layout);
        try {
            for (std::int32_t order = 0; order < 9; ++order) {
                menu.sort_order = order;
                sort_items(menu);
            }
            (void)item_name(glbdata, item);
            (void)item_price(glbdata, item);
            (void)item_kind(glbdata, item);
            (void)item_description(menu, item);
        } catch (...) {
            menu.layout_table.swap(images.layout);
            throw;
        }
        menu.layout_table.swap(images.layout);
    } catch (const std::exception& e) {
        if (!expected_error(e)) std::abort();
    }
    return 0;
}
