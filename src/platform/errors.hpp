#pragma once

#include <cstddef>
#include <stdexcept>

namespace platform {

// The game reports bounds faults with the texts of the Windows standard
// library, which callers and tests compare; libstdc++ words them differently,
// so every such fault is raised through these helpers.
[[noreturn]] void throw_vector_subscript();
[[noreturn]] void throw_map_key();
[[noreturn]] void throw_array_subscript();

// Raises a runtime error with exactly `message`: the one way the data readers
// report a fault in their input.
[[noreturn]] void fail(const char* message);

// Indexes a container the way the game's checked reads do.
template <typename Container>
auto& checked_at(Container& container, std::size_t index) {
    if (index >= container.size()) throw_vector_subscript();
    return container[index];
}

}  // namespace platform
