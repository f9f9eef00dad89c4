#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace test_support {

// A room's MAP file as the lift routes read it: "MAP" and NUL at 0, the file
// length as u32 at 12, the count a of 32-byte records at 152 and the count b
// of 36-byte route records at 153; route record i lies at 172 + 32a + 36i and
// holds u16 key at +0, u16 room at +4 and u16 arrival marker at +6. Other
// bytes are zero.
struct MapRouteWriter {
    struct Route {
        std::uint16_t key = 0;
        std::uint16_t room = 0;
        std::uint16_t marker = 0;
    };
    std::uint8_t a = 0;
    std::vector<Route> routes{};
    std::optional<std::uint8_t> b{};              // routes.size() when unset
    std::optional<std::uint32_t> length_field{};  // the real length when unset
    std::int64_t extra = 0;                       // bytes added after the records, or cut when negative

    std::vector<std::uint8_t> bytes() const;
};

}  // namespace test_support
