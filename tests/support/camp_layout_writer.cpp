/*
 * Serialises a camp layout into one byte buffer, starting from the option tables entry. Each keyed
 * map (elements, frames, panel rectangles, gradients) is written at a fixed base plus index times
 * stride. Pooled texts follow: each stores a pool-relative offset in a word and appends its
 * zero-terminated text to a bounded pool. Raw texts at absolute offsets go last. Writes grow the
 * buffer with zeros as needed, so any offset can be addressed. `flat_camp_pictures` supplies 65
 * single-colour atlases keyed to `camp_texture_colour`.
 */
#include "support/camp_layout_writer.hpp"

#include <stdexcept>
#include <utility>

#include "support/test_disc.hpp"

namespace test_support {

namespace {

// The pool spans 2048 bytes, from 219008 up to 221056.
constexpr std::uint64_t pool_base = 219'008;
constexpr std::uint64_t pool_end = 221'056;  // the option counts follow

// Only enlarges the buffer; bytes between the old end and a new write become zero.
void grow(Bytes& bytes, std::uint64_t end) {
    if (bytes.size() < end) bytes.resize(end, 0);
}

void put_u16(Bytes& bytes, std::uint64_t at, std::uint16_t value) {
    grow(bytes, at + 2);
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void put_u32(Bytes& bytes, std::uint64_t at, std::uint32_t value) {
    put_u16(bytes, at, static_cast<std::uint16_t>(value));
    put_u16(bytes, at + 2, static_cast<std::uint16_t>(value >> 16));
}

// Appends a terminating zero after the text.
void put_text(Bytes& bytes, std::uint64_t at, const std::string& text) {
    grow(bytes, at + text.size() + 1);
    std::copy(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    bytes[at + text.size()] = 0;
}

}  // namespace

// Later writes overwrite earlier ones at the same offset, so the order of the sections matters.
Bytes CampLayoutWriter::bytes() const {
    Bytes bytes = option_tables_entry(option_counts, option_defaults);
    for (const auto& [index, e] : elements) {
        const std::uint64_t at = 192'504 + 16 * std::uint64_t{index};
        put_u32(bytes, at, e.tint);
        put_u16(bytes, at + 4, e.frame);
        put_u16(bytes, at + 6, e.x);
        put_u16(bytes, at + 8, e.y);
    }
    for (const auto& [index, f] : frames) {
        const std::uint64_t at = 191'976 + 10 * std::uint64_t{index};
        put_u16(bytes, at, f.code);
        put_u16(bytes, at + 2, f.source_x);
        put_u16(bytes, at + 4, f.source_y);
        put_u16(bytes, at + 6, f.width);
        put_u16(bytes, at + 8, f.height);
    }
    for (const auto& [index, r] : panel_rects) {
        const std::uint64_t at = 192'392 + 18 * std::uint64_t{index};
        put_u32(bytes, at, r.colour);
        put_u16(bytes, at + 4, r.x);
        put_u16(bytes, at + 6, r.y);
        put_u16(bytes, at + 8, r.width);
        put_u16(bytes, at + 10, r.height);
    }
    for (const auto& [index, g] : gradients) {
        // Left and right colours go at +0 and +8; the words at +4 and +12 stay as they were.
        const std::uint64_t at = 193'064 + 30 * std::uint64_t{index};
        put_u32(bytes, at, g.left);
        put_u32(bytes, at + 8, g.right);
        put_u16(bytes, at + 16, g.x);
        put_u16(bytes, at + 18, g.y);
        put_u16(bytes, at + 20, g.width);
        put_u16(bytes, at + 22, g.height);
    }
    // Pooled texts follow one another from the pool's start; offset 0 stays
    // an empty text.
    std::uint64_t pool = 16;
    // Stores the pool-relative offset in `word` and throws length_error when the text and its zero
    // would pass pool_end. For example, the first text "Camp" is written at 219024 to 219028, the
    // word holds 16, and the next text starts at 21.
    auto pooled = [&](std::uint64_t word, const std::string& text) {
        if (pool_base + pool + text.size() + 1 > pool_end) throw std::length_error("text pool full");
        put_u32(bytes, word, static_cast<std::uint32_t>(pool));
        put_text(bytes, pool_base + pool, text);
        pool += text.size() + 1;
    };
    for (const auto& [index, text] : top_menu) pooled(194'688 + 4 * std::uint64_t{index}, text);
    for (const auto& [index, text] : descriptions) pooled(205'116 + 4 * std::uint64_t{index}, text);
    for (const auto& [row, option] : option_rows) {
        // A 20-byte row holds one label word and four value words, hence the limit of four.
        if (option.values.size() > 4) throw std::length_error("an option row names at most four values");
        const std::uint64_t at = 191'056 + 20 * std::uint64_t{row};
        pooled(at, option.label);
        for (std::size_t v = 0; v < option.values.size(); ++v) pooled(at + 4 + 4 * v, option.values[v]);
    }
    // Raw texts bypass the pool and come last, so they can overwrite anything written before.
    for (const auto& [at, text] : texts) put_text(bytes, at, text);
    return bytes;
}

Rgba camp_texture_colour(int index) {
    return {static_cast<std::uint8_t>(40 + 3 * index), static_cast<std::uint8_t>(220 - 2 * index),
            static_cast<std::uint8_t>((60 + 37 * index) % 200 + 20), 255};
}

std::vector<Atlas> flat_camp_pictures() {
    std::vector<Atlas> pictures;
    // Pictures 0 to 64 are 128 × 128, except index 9, which is 512 × 448.
    for (int index = 0; index < 65; ++index) {
        Atlas atlas;
        atlas.width = index == 9 ? 512 : 128;
        atlas.height = index == 9 ? 448 : 128;
        const Rgba colour = camp_texture_colour(index);
        for (std::uint32_t i = 0; i < atlas.width * atlas.height; ++i) {
            atlas.pixels.insert(atlas.pixels.end(), colour.begin(), colour.end());
        }
        pictures.push_back(std::move(atlas));
    }
    return pictures;
}

}  // namespace test_support
