/*
 * Multiplexes elementary-stream packets into an MPEG-1 program stream. An optional Sofdec marker
 * packet comes first. Each input packet is then split into PES packets of at most 2028 payload
 * bytes, each behind a pack header whose clock follows the time stamps, and an end code closes the
 * stream.
 */
#include "support/program_stream_writer.hpp"

#include <algorithm>
#include <string_view>

#include "support/byte_writer.hpp"

namespace test_support {
namespace {

constexpr std::size_t max_payload = 2028;
// 25200 * 50 is 1,260,000 bytes a second.
constexpr std::uint32_t mux_rate = 25200;  // in units of 50 bytes a second

void start_code(ByteWriter& out, std::uint8_t code) {
    out.u8(0).u8(0).u8(1).u8(code);
}

void u16be(ByteWriter& out, std::uint32_t v) {
    out.u8(static_cast<std::uint8_t>(v >> 8)).u8(static_cast<std::uint8_t>(v));
}

// 33-bit time stamp in the 5-byte layout of MPEG-1 packs and packets, behind
// a 4-bit prefix, with marker bits after each part.
void time_stamp(ByteWriter& out, std::uint8_t prefix, std::uint64_t t) {
    // Bits 32 to 30 sit above the first marker bit; bits 29 to 15 and 14 to 0 fill the next two
    // 16-bit words.
    out.u8(static_cast<std::uint8_t>((prefix << 4) | ((t >> 29) & 0x0E) | 1));
    u16be(out, static_cast<std::uint32_t>(((t >> 14) & 0xFFFE) | 1));
    u16be(out, static_cast<std::uint32_t>(((t << 1) & 0xFFFE) | 1));
}

void pack_header(ByteWriter& out, std::uint64_t scr) {
    start_code(out, 0xBA);
    time_stamp(out, 0x2, scr);
    // The 22-bit rate is split into 7, 8 and 7 bits, with a marker bit at the top of the first
    // byte and the bottom of the last.
    out.u8(static_cast<std::uint8_t>(0x80 | (mux_rate >> 15)));
    out.u8(static_cast<std::uint8_t>(mux_rate >> 7));
    out.u8(static_cast<std::uint8_t>((mux_rate << 1) | 1));
}

}  // namespace

std::vector<std::uint8_t> write_program_stream(std::span<const StreamPacket> packets, bool sofdec_marker) {
    ByteWriter out;
    std::uint64_t scr = 0;
    if (sofdec_marker) {
        pack_header(out, scr);
        const std::string_view marker = "Sofdec";
        start_code(out, 0xBF);
        u16be(out, static_cast<std::uint32_t>(marker.size()));
        out.text(marker);
    }
    for (const StreamPacket& packet : packets) {
        std::size_t at = 0;
        bool first = true;
        do {
            // An empty packet still yields one PES packet with no payload, since the loop body
            // runs once.
            const std::size_t n = std::min(max_payload, packet.bytes.size() - at);
            const bool with_pts = first && packet.pts.has_value();
            // The clock goes 9000 ticks (0.1 s) before the packet's pts, never below 0 and never
            // backwards.
            if (with_pts) scr = std::max(scr, *packet.pts > 9000 ? *packet.pts - 9000 : 0);
            pack_header(out, scr);
            start_code(out, packet.stream_id);
            // The length counts the 5-byte pts or the single 0x0F byte, plus the payload.
            u16be(out, static_cast<std::uint32_t>((with_pts ? 5 : 1) + n));
            if (with_pts) {
                time_stamp(out, 0x2, *packet.pts);
            } else {
                out.u8(0x0F);  // no time stamps
            }
            out.bytes(std::span(packet.bytes).subspan(at, n));
            at += n;
            first = false;
        } while (at < packet.bytes.size());
    }
    start_code(out, 0xB9);
    return out.take();
}

}  // namespace test_support
