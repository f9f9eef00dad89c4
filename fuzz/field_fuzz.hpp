#pragma once

// What every field fuzz target accepts as a failure: the two field-data
// errors, a material naming a texture the room lacks, and the standard
// subscript fault. Anything else, or a result that breaks a reader's promise,
// aborts.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <initializer_list>
#include <stdexcept>
#include <string_view>

#include "field/room.hpp"

namespace field_fuzz {

inline bool expected_error(std::string_view message) {
    return message.starts_with("Invalid slice ") || message.starts_with("Invalid Khoros 01 room data in ") ||
           message.starts_with("Missing material texture ");
}

// For a target that takes every exception by its message: besides the field
// errors, the standard subscript and key faults and the exact messages its
// own path may add.
inline bool expected_error(std::string_view message, std::initializer_list<std::string_view> also) {
    if (expected_error(message) || message == "invalid vector subscript" ||
        message == "invalid map<K, T> key") {
        return true;
    }
    for (std::string_view m : also) {
        if (message == m) return true;
    }
    return false;
}

// An entry number the damage made up: the reader holds no such entry and no
// archive stands behind it.
inline constexpr std::string_view no_archive = "Cannot open AFSLIST0.AFS in the selected data folder";

// Aborts, naming the message, on an error the target does not expect.
inline void fail_unexpected(const std::exception& e) {
    std::fprintf(stderr, "unexpected error: %s\n", e.what());
    std::abort();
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
