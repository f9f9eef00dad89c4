#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "data/atlas.hpp"
#include "support/byte_writer.hpp"
#include "support/rgba.hpp"

namespace test_support {

// The camp menu's layout table (archive entry 5): the option tables, the
// element and frame records the status panel is drawn from, and the texts,
// pooled (a word holding the text's offset from 219008) or at fixed offsets.
struct CampLayoutWriter {
    struct Element {
        std::uint32_t tint = 0;
        std::uint16_t frame = 0, x = 0, y = 0;
    };
    struct Frame {
        std::uint16_t code = 0, source_x = 0, source_y = 0, width = 0, height = 0;
    };
    struct PanelRect {
        std::uint32_t colour = 0;
        std::uint16_t x = 0, y = 0, width = 0, height = 0;
    };
    struct PanelGradient {
        std::uint32_t left = 0, right = 0;
        std::uint16_t x = 0, y = 0, width = 0, height = 0;
    };

    std::array<std::uint8_t, 7> option_counts{3, 4, 4, 4, 2, 2, 2};
    std::array<std::uint8_t, 7> option_defaults{1, 0, 0, 0, 1, 1, 0};
    std::map<std::uint32_t, Element> elements;          // 16 bytes each at 192504
    std::map<std::uint32_t, Frame> frames;              // 10 bytes each at 191976
    std::map<std::uint32_t, PanelRect> panel_rects;     // 18 bytes each at 192392
    std::map<std::uint32_t, PanelGradient> gradients;   // 30 bytes each at 193064
    std::map<std::uint32_t, std::string> top_menu;      // pooled, words at 194688
    std::map<std::uint32_t, std::string> descriptions;  // pooled, words at 205116 by table index
    std::map<std::uint64_t, std::string> texts;         // at their own offsets
    // The options page: per row a pooled label and up to four value names,
    // words at 191056 + 20 row (the label) and + 4 + 4 value.
    struct OptionRow {
        std::string label;
        std::vector<std::string> values;
    };
    std::map<std::uint32_t, OptionRow> option_rows;

    Bytes bytes() const;
};

// Pictures for the 65 camp textures, flat, each in its own opaque colour:
// texture 9 (the background) 512 x 448, the others 128 x 128.
Rgba camp_texture_colour(int index);
std::vector<Atlas> flat_camp_pictures();

}  // namespace test_support
