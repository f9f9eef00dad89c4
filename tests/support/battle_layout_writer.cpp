/*
 * Writes the battle screen's layout tables and texts into an Snr1Writer at fixed module offsets.
 * Small helpers encode the shared record shapes (rectangles, sprite sources, colour quads and
 * panel elements) as little-endian u16 and u32 fields. Texts are placed by console address minus
 * `module_base`. `set_panel_digit_slot` rewrites one digit's slot field only, so it has to run
 * after `write_battle_layout`, which would otherwise overwrite it.
 */
#include "support/battle_layout_writer.hpp"

#include <string>

namespace test_support {

namespace {

// Load address of the module; for example, label 0 at 0x5CE068 lands at offset 0x5CE068 - 0x516A80
// = 0xB75E8 (751080).
constexpr std::uint32_t module_base = 0x516A80;
// Label k is written at label_addresses[k]; the addresses descend as k rises.
constexpr std::array<std::uint32_t, 8> label_addresses{0x5CE068, 0x5CE060, 0x5CE050, 0x5CE048,
                                                       0x5CE040, 0x5CE038, 0x5CE030, 0x5CE028};

// Red goes in the lowest byte, so the little-endian u32 reads back as bytes R, G, B, A.
std::uint32_t rgba(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    return r | std::uint32_t{g} << 8 | std::uint32_t{b} << 16 | std::uint32_t{a} << 24;
}

// Fields are signed but are stored through u16 casts, so a negative value is written as its two's
// complement.
struct Rect {
    std::int16_t x, y, w, h;
};

void rect(Snr1Writer& m, std::uint32_t at, Rect r) {
    m.u16(at, static_cast<std::uint16_t>(r.x))
        .u16(at + 2, static_cast<std::uint16_t>(r.y))
        .u16(at + 4, static_cast<std::uint16_t>(r.w))
        .u16(at + 6, static_cast<std::uint16_t>(r.h));
}

// Slot plus rectangle gives 10 bytes, matching the 10-byte stride of the ring, panel and glyph
// tables.
void sprite_source(Snr1Writer& m, std::uint32_t at, std::int16_t slot, Rect source) {
    m.u16(at, static_cast<std::uint16_t>(slot));
    rect(m, at + 2, source);
}

// Four 4-byte corner colours and then the rectangle fill 24 bytes; the last 6 bytes of a 30-byte
// quad are left untouched.
void quad(Snr1Writer& m, std::uint32_t at, std::uint32_t colour, Rect r) {
    for (std::uint32_t corner = 0; corner < 4; ++corner) m.u32(at + 4 * corner, colour);
    rect(m, at + 16, r);
}

// Panel sprite 17 + digit; for example, digit 0 lies at 729672 + 170 = 729842.
std::uint32_t panel_digit_sprite(std::int32_t digit) {
    return 729'672 + 10 * static_cast<std::uint32_t>(17 + digit);
}

// The alpha byte is always written as 255, whatever tint[3] holds.
void element(Snr1Writer& m, std::uint32_t e, Rgba tint, std::int16_t sprite, std::int16_t x, std::int16_t y) {
    const std::uint32_t at = 730'552 + 16 * e;
    m.data(at, std::array<std::uint8_t, 4>{tint[0], tint[1], tint[2], 255});
    m.u16(at + 4, static_cast<std::uint16_t>(sprite))
        .u16(at + 6, static_cast<std::uint16_t>(x))
        .u16(at + 8, static_cast<std::uint16_t>(y));
}

}  // namespace

void write_battle_layout(Snr1Writer& m) {
    // The first u16 stores slot minus 52, so 0 selects slot 52; digit d takes the 10-wide strip
    // starting at x = 10d.
    for (std::uint16_t d = 0; d < 10; ++d) {
        m.u16(720'184 + 10 * d, 0);
        rect(m, 720'186 + 10 * d, {static_cast<std::int16_t>(10 * d), 0, 10, 16});
    }
    // Record 14 (offset 10 × 14 = 140) is "Miss", and its value 1 selects slot 53.
    m.u16(720'184 + 140, 1);
    rect(m, 720'186 + 140, {0, 0, 40, 16});

    for (std::int16_t s = 0; s < 4; ++s) {
        sprite_source(m, 726'624 + 10 * static_cast<std::uint32_t>(s), static_cast<std::int16_t>(60 + s),
                      {0, 0, static_cast<std::int16_t>(10 + 4 * s), static_cast<std::int16_t>(8 + 2 * s)});
    }
    // Rows repeat every four cells, so cells k and k + 4 share a y position; the red value runs
    // from 40 up to 180 for k = 7.
    for (std::uint32_t k = 0; k < 8; ++k) {
        const std::uint32_t at = 726'664 + 18 * k;
        m.u32(at, rgba(static_cast<std::uint8_t>(40 + 20 * k), 0, 0, 255));
        rect(m, at + 4, {4, static_cast<std::int16_t>(24 + 23 * (k % 4)), 90, 19});
    }
    m.u32(726'808, rgba(255, 255, 0, 255));
    rect(m, 726'812, {2, 22, 94, 3});
    // Only quad 0 of each column is filled, in blue 100 or 150. Sprite m of column c uses source m
    // + c at x = 60 + 10m.
    for (std::uint32_t c = 0; c < 2; ++c) {
        quad(m, 726'832 + 150 * c, rgba(0, 0, static_cast<std::uint8_t>(100 + 50 * c), 255),
             {0, 0, 100, 120});
        for (std::uint32_t m_ = 0; m_ < 3; ++m_) {
            const std::uint32_t at = 727'140 + 16 * (3 * c + m_);
            m.u16(at, static_cast<std::uint16_t>(m_ + c))
                .u16(at + 2, static_cast<std::uint16_t>(60 + 10 * m_))
                .u16(at + 4, 2);
        }
    }

    sprite_source(m, 729'672, 0, {0, 0, 30, 30});
    sprite_source(m, 729'682, 52, {0, 0, 150, 8});
    sprite_source(m, 729'692, 53, {0, 0, 4, 6});
    sprite_source(m, 729'702, 54, {0, 0, 10, 6});
    for (std::int32_t d = 0; d < 10; ++d) {
        sprite_source(m, panel_digit_sprite(d), static_cast<std::int16_t>(battle_digit_slot(d)),
                      {0, 0, 8, 12});
    }
    // The +30 selects panel quad 1; quad 0 stays empty.
    quad(m, 730'096 + 30, rgba(10, 20, 30, 255), {0, 0, 150, 90});
    const Rgba white{255, 255, 255, 255};
    element(m, 0, white, 0, 2, 2);
    element(m, 1, {255, 128, 0, 255}, 1, 0, 80);
    element(m, 13, white, 3, 40, 20);
    element(m, 19, white, 3, 40, 35);
    element(m, 24, white, 3, 40, 50);
    for (std::uint32_t e = 2; e <= 11; ++e)
        element(m, e, white, 2, static_cast<std::int16_t>(40 + 6 * (e - 2)), 62);
    for (std::uint32_t i = 0; i < 4; ++i)
        element(m, 20 + i, white, 0, static_cast<std::int16_t>(100 - 10 * i), 20);
    for (std::uint32_t i = 0; i < 3; ++i)
        element(m, 25 + i, white, 0, static_cast<std::int16_t>(100 - 10 * i), 35);
    element(m, 28, white, 0, 120, 50);
    element(m, 29, white, 0, 110, 50);

    for (std::size_t k = 0; k < 8; ++k) m.text(label_addresses[k] - module_base, battle_command_labels[k]);
    for (std::size_t k = 0; k < 8; ++k)
        m.text(battle_help_line_addresses[k] - module_base, "Help " + std::to_string(k));
    // Each label is three characters plus its terminating zero, exactly filling its 4-byte
    // spacing.
    for (std::size_t k = 0; k < battle_intent_labels.size(); ++k)
        m.text(static_cast<std::uint32_t>(0x5C8CB0 + 4 * k - module_base), battle_intent_labels[k]);
    m.text(0x5CDEF0 - module_base, battle_damage_before);
    m.text(0x5CDF08 - module_base, battle_damage_after);
}

// Only the u16 slot at the start of the sprite record changes; the source rectangle written
// earlier stays.
void set_panel_digit_slot(Snr1Writer& module, std::int32_t digit, std::uint16_t slot) {
    module.u16(panel_digit_sprite(digit), slot);
}

}  // namespace test_support
