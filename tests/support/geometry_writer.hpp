#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "support/chunk_writer.hpp"

namespace test_support {

// One vertex of a strip batch in plain terms.
struct StripVertex {
    float x = 0, y = 0, z = 0;
    float u = 0, v = 0;
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
};

// A console geometry packet: a DMA tag (low word: quadword count Q in bits
// 0..15, tag id in bits 28..31; high word unused) whose second half already
// holds two VIF code slots, then Q quadwords of further codes and data. A VIF
// code is four bytes: immediate (2 bytes), count NUM (0 meaning 256), command.
// Unpack data follow their code and are padded to a multiple of four bytes;
// the packet is padded with NOP codes (all zero) to a whole quadword.
class PacketWriter {
  public:
    PacketWriter& tag_id(std::uint8_t id) {
        tag_id_ = id;
        return *this;
    }
    // Sets the tag's interrupt bit (bit 31 of the low word).
    PacketWriter& interrupt(bool on) {
        interrupt_ = on;
        return *this;
    }
    // A bare code with its NUM field.
    PacketWriter& code(std::uint8_t command, std::uint8_t num = 0);
    // An unpack code followed by its data, padded to four bytes.
    PacketWriter& unpack(std::uint8_t command, std::uint8_t num, const Bytes& data);
    PacketWriter& positions(const std::vector<std::array<float, 3>>& xyz);        // V3-32, 0x68
    PacketWriter& uvs(const std::vector<std::array<float, 2>>& uv);               // V2-32, 0x64
    PacketWriter& colours(const std::vector<std::array<std::uint8_t, 4>>& rgba);  // V4-8, 0x6E
    PacketWriter& normals(const std::vector<std::array<std::int8_t, 3>>& xyz);    // V3-8, 0x6A
    // Starts the microprogram on what was unpacked (MSCNT unless given).
    PacketWriter& flush(std::uint8_t command = 0x17) { return code(command); }
    // Positions, texture coordinates and colours of the vertices, then a flush.
    PacketWriter& batch(const std::vector<StripVertex>& vertices);

    Bytes bytes() const;

  private:
    std::uint8_t tag_id_ = 6;
    bool interrupt_ = false;
    Bytes codes_;
};

}  // namespace test_support
