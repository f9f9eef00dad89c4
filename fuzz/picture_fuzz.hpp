#pragma once

// The errors the picture readers raise on damaged pictures, containers and
// fonts: what a target that reads pictures accepts as a failure.

#include <array>
#include <string_view>

namespace picture_fuzz {

inline bool is_picture_error(std::string_view message) {
    constexpr std::array<std::string_view, 11> known{
        "Truncated data field",
        "Expected a RenderWare image in indexed page",
        "Unsupported indexed page layout",
        "Truncated indexed bitmap",
        "Font exceeds native texture limit",
        "Invalid indexed palette index",
        "Missing merged image",
        "Expected portrait MRG",
        "Expected the ten-image title MRG",
        "Truncated FIG page directory",
        "Expected a retail FI font",
    };
    for (std::string_view m : known) {
        if (m == message) return true;
    }
    return false;
}

}  // namespace picture_fuzz
