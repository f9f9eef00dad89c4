#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace test_support {

// One elementary-stream packet to multiplex: its stream id (0xE0.. video,
// 0xC0.. audio), its bytes and its presentation time in 90 kHz ticks.
struct StreamPacket {
    std::uint8_t stream_id = 0xE0;
    std::vector<std::uint8_t> bytes;
    std::optional<std::uint64_t> pts;
};

// An MPEG-1 program stream: every packet behind its own pack header, split
// into PES packets of at most 2 KiB, with a program end code at the end.
// With `sofdec_marker`, a private-stream-2 packet (start code 0x000001BF)
// holding "Sofdec" comes first: it is what tells a demuxer that the audio
// streams 0xC0 to 0xDF carry ADX rather than MPEG audio.
std::vector<std::uint8_t> write_program_stream(std::span<const StreamPacket> packets,
                                               bool sofdec_marker = true);

}  // namespace test_support
