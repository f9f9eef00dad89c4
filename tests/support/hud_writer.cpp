/*
 * Writes the field HUD table into archive entry 2 at fixed offsets and builds the picture entries
 * the HUD checks load. `test_hud_table` supplies the values that `write` lays out. The other
 * functions assemble MRG containers of flat pictures and set the battle table's status slots.
 */
#include "support/hud_writer.hpp"

#include <stdexcept>

#include "support/picture_writer.hpp"
#include "support/test_disc.hpp"

namespace test_support {

namespace {

constexpr std::array<std::uint64_t, 4> step_lists{565'264, 565'592, 565'880, 566'128};
// Each phase's list runs until the next begins: (565592 - 565264) / 8 = 41, and the last list ends
// at 566336, giving 26.
constexpr std::array<std::size_t, 4> step_capacity{41, 36, 31, 26};

}  // namespace

void HudTable::write(Entry2Writer& entry2) const {
    for (std::uint64_t i = 0; i < 4; ++i) {
        const HudLayerRecord& l = layers[i];
        // Layer records lie 32 bytes apart; their last 8 bytes are left as entry 2 already holds
        // them.
        const std::uint64_t at = 565'112 + 32 * i;
        entry2.u32(at, static_cast<std::uint32_t>(l.x))
            .u32(at + 4, static_cast<std::uint32_t>(l.y))
            .u32(at + 8, static_cast<std::uint32_t>(l.width))
            .u32(at + 12, static_cast<std::uint32_t>(l.height))
            .u32(at + 16, static_cast<std::uint32_t>(l.pivot_x))
            .u32(at + 20, static_cast<std::uint32_t>(l.pivot_y));
        entry2.u32(565'248 + 4 * i, colours[i]);
        // This throws before the phase's steps are written, but after its layer and colour, and
        // those of earlier phases, are already in entry 2.
        if (steps[i].size() > step_capacity[i]) throw std::logic_error("HUD table: too many steps");
        for (std::uint64_t s = 0; s < steps[i].size(); ++s) {
            entry2.f32(step_lists[i] + 8 * s, steps[i][s].scale)
                .f32(step_lists[i] + 8 * s + 4, steps[i][s].alpha);
        }
        entry2.f32(566'336 + 4 * i, rotations[i]);
        // The count is written independently of `steps`, so it can differ from the list's length.
        entry2.u32(566'352 + 4 * i, static_cast<std::uint32_t>(step_counts[i]));
    }
    for (std::uint64_t t = 0; t < 3; ++t) entry2.f32(566'368 + 4 * t, thresholds[t]);
}

HudTable test_hud_table() {
    HudTable table;
    for (std::int32_t i = 0; i < 4; ++i) table.layers[i] = {16 * i, 0, 16, 16, 8, 8};
    // In 0x00BBGGRR packing, 0x0000FF is red and 0xFF0000 is blue.
    table.colours = {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF};
    for (std::size_t p = 0; p < 4; ++p) {
        table.steps[p] = {{1, 100}, {2, 300}};
        table.rotations[p] = 10.0f * static_cast<float>(p + 1);
        table.step_counts[p] = 2;
    }
    table.thresholds = {25, 50, 75};
    return table;
}

Bytes hud_overlay_pictures() {
    MrgContainer container;
    for (const Rgba& colour : hud_layer_colours) container.members.push_back(flat_picture(16, 16, colour));
    return container.bytes();
}

std::map<std::int32_t, Bytes> battle_hud_entries() {
    std::map<std::int32_t, Bytes> entries;
    const auto camp = camp_picture_entries();
    // Portrait 495 is not copied; `at` throws if the camp entries lack any listed portrait.
    for (const std::int32_t portrait : {491, 492, 493, 494, 496, 497, 498})
        entries[portrait] = camp.at(portrait);
    MrgContainer status;
    for (std::uint32_t n = 0; n <= 6; ++n)
        status.members.push_back(flat_picture(20 + n, 1, {0, 200, 0, 255}));
    entries[674] = status.bytes();
    MrgContainer panels;
    for (std::uint32_t n = 0; n <= 5; ++n)
        panels.members.push_back(flat_picture(40 + n, 1, {0, 0, 200, 255}));
    entries[982] = panels.bytes();
    return entries;
}

void write_battle_hud_slots(Snr1Writer& module, const std::array<std::uint16_t, 6>& slots) {
    // Slot n lands at 726392 + 4n, so the first goes to 726396 and 726392 itself is not written.
    for (std::uint32_t n = 1; n <= 6; ++n) module.u16(726'392 + 4 * n, slots[n - 1]);
}

}  // namespace test_support
