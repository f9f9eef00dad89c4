#pragma once

// What every field fuzz target accepts as a failure: the two field-data
// errors, a material naming a texture the room lacks, and the standard
// subscript fault. Anything else, or a result that breaks a reader's promise,
// aborts.

#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "field/room.hpp"

namespace field_fuzz {

inline bool expected_error(std::string_view message) {
    return message.starts_with("Invalid slice ") || message.starts_with("Invalid Khoros 01 room data in ") ||
           message.starts_with("Missing material texture ");
}

template <typename Action>
void guarded(Action&& action) {
    try {
        action();
    } catch (const std::out_of_range& e) {
        if (std::string_view(e.what()) != "invalid vector subscript") std::abort();
    } catch (const std::runtime_error& e) {
        if (!expected_error(e.what())) std::abort();
    }
}

// Every triangle names a texture of the room, and its positions and texture
// coordinates are numbers (checked reals, bad coordinates replaced).
inline void check_geometry(const field::Room& room) {
    for (const field::Triangle& t : room.world) {
        if (t.texture >= room.textures.size()) std::abort();
        for (const field::Vertex& v : t.v) {
            for (float f : {v.x, v.y, v.z, v.u, v.v}) {
                if (!std::isfinite(f)) std::abort();
            }
        }
    }
}

}  // namespace field_fuzz
