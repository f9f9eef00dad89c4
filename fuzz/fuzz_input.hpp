#pragma once

// Reads values off the front of a fuzz input; past its end every value reads
// as zero (a value cut short keeps the bytes there were).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace fuzz_input {

struct Input {
    const std::uint8_t* data;
    std::size_t size;

    template <typename T>
    T take() {
        T value{};
        const std::size_t n = std::min(size, sizeof(T));
        std::memcpy(&value, data, n);
        data += n;
        size -= n;
        return value;
    }
};

}  // namespace fuzz_input
