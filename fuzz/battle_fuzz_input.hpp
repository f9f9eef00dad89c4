#pragma once

// Shared by the battle fuzz targets: turns an input into the arguments of
// setup_battle, with a game data of the right shape whose members the input
// fills and cuts short.

#include <algorithm>
#include <array>
#include <cstdint>
#include <numeric>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "support/battle_data.hpp"
#include "support/picture_writer.hpp"
#include "world/session_records.hpp"

namespace battle_fuzz {

// The size each member of the game data needs, by member.
inline constexpr std::array<std::uint32_t, 12> member_sizes{1320, 1364, 39320, 0,     14080, 8240,
                                                            2380, 0,    5400,  30240, 27000, 0};
inline constexpr std::uint64_t weights_offset = 496320;
inline constexpr std::size_t header_size = 142;

struct Input {
    std::span<const std::uint8_t> glbdata;  // the end of `buffer`
    std::vector<std::uint8_t> buffer;
    std::vector<std::uint8_t> entry4;
    std::array<std::uint32_t, 5> ids{};
    std::int32_t level = 0;
    std::int32_t mode = 0;
    std::optional<ProgressBlock> progress;
    std::span<const std::uint8_t> rest;  // what the input holds after the game data
};

// Layout: two control bytes (bit k: cut member k of the nine read short by
// its cut byte), nine cut bytes, mode, level, five ids (u16: bit 15 empty,
// bit 14 an id above 16 bits, else modulo 300), a progress flag, the 112
// progress bytes, four weights, an entry-4 cut byte, a patch count; then the
// patches {member, 24-bit offset, length, bytes}; the rest is left over.
//
// The game data is written straight into place, members packed end to end
// after an MRG header (alignment 1): a member cut short ends where the next
// begins, and a patch lands only on what its member keeps.
inline bool read_input(std::span<const std::uint8_t> data, Input& out) {
    if (data.size() < header_size) return false;
    const std::uint16_t control = static_cast<std::uint16_t>(data[0] | (data[1] << 8));
    std::array<std::size_t, member_sizes.size()> kept{};
    std::copy(member_sizes.begin(), member_sizes.end(), kept.begin());
    constexpr std::array<std::size_t, 9> cut_members{0, 1, 2, 4, 5, 6, 8, 9, 10};
    for (std::size_t k = 0; k < cut_members.size(); ++k) {
        if ((control & (1u << k)) == 0) continue;
        kept[cut_members[k]] = kept[cut_members[k]] * data[2 + k] / 256;
    }

    constexpr std::size_t table = 12;
    std::array<std::size_t, member_sizes.size()> first{};
    std::size_t end = table + 4 * member_sizes.size();
    for (std::size_t m = 0; m < member_sizes.size(); ++m) {
        first[m] = end;
        end += kept[m];
    }
    // The game data ends where the buffer's allocation does, so that a read
    // past its end reaches AddressSanitizer's guard; the buffer is made once.
    constexpr std::size_t most = table + 4 * member_sizes.size() +
                                 std::accumulate(member_sizes.begin(), member_sizes.end(), std::size_t{0});
    if (out.buffer.size() != most) out.buffer = std::vector<std::uint8_t>(most);
    const std::span<std::uint8_t> glbdata = std::span(out.buffer).last(end);
    std::fill(glbdata.begin(), glbdata.end(), 0);
    const auto put_u32 = [&](std::size_t at, std::size_t value) {
        for (std::size_t b = 0; b < 4; ++b) glbdata[at + b] = static_cast<std::uint8_t>(value >> (8 * b));
    };
    std::copy_n("MRG", 4, glbdata.begin());
    put_u32(4, end);
    put_u32(8, member_sizes.size());
    for (std::size_t m = 0; m < member_sizes.size(); ++m) put_u32(table + 4 * m, first[m]);
    out.glbdata = glbdata;

    std::size_t at = header_size;
    std::size_t patches = data[141];
    while (patches-- > 0 && data.size() - at >= 5) {
        const std::size_t m = data[at] % member_sizes.size();
        const std::size_t size = member_sizes[m];
        const std::size_t offset =
            size == 0 ? 0 : (data[at + 1] | (data[at + 2] << 8) | (data[at + 3] << 16)) % size;
        const std::size_t length = std::min<std::size_t>({data[at + 4], data.size() - at - 5, size - offset});
        if (offset < kept[m]) {
            std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(at + 5),
                        std::min(length, kept[m] - offset),
                        glbdata.begin() + static_cast<std::ptrdiff_t>(first[m] + offset));
        }
        at += 5 + length;
    }
    out.rest = data.subspan(at);

    out.mode = data[11] % 4 == 0 ? 0 : data[11];
    out.level = data[12];
    for (std::size_t e = 0; e < 5; ++e) {
        const std::uint32_t v = static_cast<std::uint32_t>(data[13 + 2 * e] | (data[14 + 2 * e] << 8));
        out.ids[e] = (v & 0x8000) != 0 ? 0xFFFF : (v & 0x4000) != 0 ? v * 65537u : v % 300;
    }
    if ((data[23] & 1) != 0) {
        out.progress = progress_from_bytes(data.subspan<24, progress_block_size>());
    } else {
        out.progress.reset();
    }
    // Zeros up to the weights, which fill the rest: only what the last input
    // cut needs growing back.
    out.entry4.resize(weights_offset + 32);
    for (std::size_t t = 0; t < 8; ++t)
        std::copy_n(data.begin() + 136, 4,
                    out.entry4.begin() + static_cast<std::ptrdiff_t>(weights_offset + 4 * t));
    out.entry4.resize(out.entry4.size() - data[140] % 40);
    return true;
}

// Only the battle area's error and the standard out-of-range texts may leave
// the battle code.
inline bool allowed_error(const std::exception& e) {
    const std::string_view what = e.what();
    if (dynamic_cast<const std::out_of_range*>(&e) != nullptr)
        return what == "invalid array<T, N> subscript" || what == "invalid vector subscript";
    return dynamic_cast<const std::runtime_error*>(&e) != nullptr &&
           what == "Invalid battle table in glbdata";
}

// A seed in the input's form: the test kit's battle game data written in by
// patches (its nonzero stretches, merged over short gaps), nothing cut, then
// `rest`. `ids` as setup_battle takes them (0xFFFF empty, else below 300).
inline std::vector<std::uint8_t> seed_input(const std::array<std::uint16_t, 5>& ids, std::uint8_t level,
                                            std::uint8_t mode, const std::optional<ProgressBlock>& progress,
                                            const std::array<std::uint8_t, 4>& weights,
                                            const std::vector<std::uint8_t>& rest) {
    std::vector<std::uint8_t> out(header_size, 0);
    out[11] = mode;
    out[12] = level;
    for (std::size_t e = 0; e < 5; ++e) {
        const std::uint16_t v = ids[e] == 0xFFFF ? 0x8000 : ids[e];
        out[13 + 2 * e] = static_cast<std::uint8_t>(v);
        out[14 + 2 * e] = static_cast<std::uint8_t>(v >> 8);
    }
    if (progress) {
        out[23] = 1;
        const auto bytes = progress_bytes(*progress);
        std::copy(bytes.begin(), bytes.end(), out.begin() + 24);
    }
    std::copy(weights.begin(), weights.end(), out.begin() + 136);

    const std::vector<test_support::Bytes> members = test_support::battle_glbdata().members();
    std::size_t patches = 0;
    for (std::size_t m = 0; m < members.size(); ++m) {
        const test_support::Bytes& member = members[m];
        const std::size_t size = std::min<std::size_t>(member.size(), member_sizes[m]);
        for (std::size_t at = 0; at < size;) {
            if (member[at] == 0) {
                ++at;
                continue;
            }
            std::size_t end = at + 1;
            for (std::size_t gap = 0; end < size && end - at < 255 && gap < 8; ++end)
                gap = member[end] == 0 ? gap + 1 : 0;
            while (member[end - 1] == 0) --end;
            out.insert(out.end(), {static_cast<std::uint8_t>(m), static_cast<std::uint8_t>(at),
                                   static_cast<std::uint8_t>(at >> 8), static_cast<std::uint8_t>(at >> 16),
                                   static_cast<std::uint8_t>(end - at)});
            out.insert(out.end(), member.begin() + static_cast<std::ptrdiff_t>(at),
                       member.begin() + static_cast<std::ptrdiff_t>(end));
            ++patches;
            at = end;
        }
    }
    // More stretches than the count byte holds would leave the last ones to
    // be read as the rest; the kit's data has far fewer.
    out[141] = static_cast<std::uint8_t>(std::min<std::size_t>(patches, 255));
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

}  // namespace battle_fuzz
