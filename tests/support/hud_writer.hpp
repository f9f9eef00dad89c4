#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "support/byte_writer.hpp"
#include "support/rgba.hpp"
#include "support/room_writer.hpp"
#include "support/snr1_writer.hpp"

namespace test_support {

// The field HUD's table as it lies in archive entry 2:
//   565112 + 32 i  layer i (0..3): i32 x, y, width, height, pivot x, pivot y,
//                  8 bytes of nothing
//   565248 + 4 p   layer 2's colour in phase p (0..3), packed 0x00BBGGRR
//   565264, 565592, 565880, 566128
//                  phase p's steps, 8 bytes each: f32 scale, f32 alpha
//   566336 + 4 p   f32 degrees layer 3 turns per step in phase p
//   566352 + 4 p   i32 steps in one cycle of phase p
//   566368         f32 gauge thresholds T0, T1, T2
struct HudLayerRecord {
    std::int32_t x = 0, y = 0, width = 0, height = 0, pivot_x = 0, pivot_y = 0;
};
struct HudStep {
    float scale = 1;
    float alpha = 255;
};
struct HudTable {
    std::array<HudLayerRecord, 4> layers{};
    std::array<std::uint32_t, 4> colours{};
    std::array<std::vector<HudStep>, 4> steps{};  // at most 41, 36, 31 and 26
    std::array<float, 4> rotations{};
    std::array<std::int32_t, 4> step_counts{};
    std::array<float, 3> thresholds{};

    void write(Entry2Writer& entry2) const;
};

// The test disc's HUD table: four 16 x 16 layers side by side from (0, 0),
// pivots at their centres; two steps a cycle in every phase, layer 2 scaled
// 1 then 2 at alphas 100 and 300; layer 3 turning 10, 20, 30 and 40 degrees
// a step; thresholds 25, 50 and 75; layer 2 tinted red, green, blue and
// white in phases 0 to 3.
HudTable test_hud_table();

inline constexpr std::array<Rgba, 4> hud_layer_colours{
    {{250, 40, 40, 255}, {40, 250, 40, 255}, {255, 255, 255, 255}, {40, 40, 250, 255}}};

// The battle HUD's pictures: the pilot portraits 491 to 494 and 496 to 498
// (the camp menu's, one pixel high), the status pictures (entry 674, images
// 0 to 6, image n 20 + n pixels wide) and the panel pictures (entry 982,
// images 0 to 5, image n 40 + n pixels wide), each an MRG container. Entry
// 490 is the name entry's portrait.
std::map<std::int32_t, Bytes> battle_hud_entries();

// The slot numbers the battle table gives status pictures 1 to 6 (u16 every
// 4 bytes from 726392): 60 to 65.
void write_battle_hud_slots(Snr1Writer& module,
                            const std::array<std::uint16_t, 6>& slots = {60, 61, 62, 63, 64, 65});

// The overlay pictures (entry 25751): an MRG container of images 0 to 3,
// 16 x 16 each in `hud_layer_colours`.
Bytes hud_overlay_pictures();

}  // namespace test_support
