/*
 * Builds geometry packets for tests. Each call appends a four-byte code, and most also append the
 * data that code unpacks, so calls can be chained. bytes() then pads the codes and puts a tag in
 * front that counts the quadwords after its own.
 */
#include "support/geometry_writer.hpp"

#include <stdexcept>

#include "support/byte_writer.hpp"

namespace test_support {

PacketWriter& PacketWriter::code(std::uint8_t command, std::uint8_t num) {
    // The code word's bytes in order are two zeros, the count, then the command.
    codes_.insert(codes_.end(), {0, 0, num, command});
    return *this;
}

PacketWriter& PacketWriter::unpack(std::uint8_t command, std::uint8_t num, const Bytes& data) {
    code(command, num);
    // The data is padded with zeros to a four-byte boundary so the next code starts aligned: three
    // normals (9 bytes) plus the 4-byte code make 13, padded to 16.
    codes_.insert(codes_.end(), data.begin(), data.end());
    while (codes_.size() % 4 != 0) codes_.push_back(0);
    return *this;
}

PacketWriter& PacketWriter::positions(const std::vector<std::array<float, 3>>& xyz) {
    ByteWriter w;
    for (const auto& p : xyz) w.f32(p[0]).f32(p[1]).f32(p[2]);
    // The count is cast to one byte, so a list longer than 255 entries wraps.
    return unpack(0x68, static_cast<std::uint8_t>(xyz.size()), w.data());
}

PacketWriter& PacketWriter::uvs(const std::vector<std::array<float, 2>>& uv) {
    ByteWriter w;
    for (const auto& t : uv) w.f32(t[0]).f32(t[1]);
    return unpack(0x64, static_cast<std::uint8_t>(uv.size()), w.data());
}

PacketWriter& PacketWriter::colours(const std::vector<std::array<std::uint8_t, 4>>& rgba) {
    ByteWriter w;
    for (const auto& c : rgba) w.bytes(c);
    return unpack(0x6E, static_cast<std::uint8_t>(rgba.size()), w.data());
}

PacketWriter& PacketWriter::normals(const std::vector<std::array<std::int8_t, 3>>& xyz) {
    ByteWriter w;
    for (const auto& n : xyz) {
        // Each signed component is written as its two's-complement byte, so -1 becomes 0xFF.
        for (std::int8_t c : n) w.u8(static_cast<std::uint8_t>(c));
    }
    return unpack(0x6A, static_cast<std::uint8_t>(xyz.size()), w.data());
}

PacketWriter& PacketWriter::batch(const std::vector<StripVertex>& vertices) {
    std::vector<std::array<float, 3>> xyz;
    std::vector<std::array<float, 2>> uv;
    std::vector<std::array<std::uint8_t, 4>> rgba;
    for (const StripVertex& v : vertices) {
        xyz.push_back({v.x, v.y, v.z});
        uv.push_back({v.u, v.v});
        rgba.push_back({v.r, v.g, v.b, v.a});
    }
    // Each vertex's position, texture coordinate and colour go out as three separate lists, in
    // that order, before the flush.
    return positions(xyz).uvs(uv).colours(rgba).flush();
}

Bytes PacketWriter::bytes() const {
    Bytes body = codes_;
    // The first eight bytes of codes go into the tag's own quadword.
    while (body.size() < 8 || (body.size() - 8) % 16 != 0) body.push_back(0);
    // With 20 code bytes the body is padded to 24, giving (24 - 8) / 16 = 1 quadword.
    const auto quadwords = static_cast<std::uint32_t>((body.size() - 8) / 16);
    if (quadwords > 0xFFFF) throw std::logic_error("geometry packet: more quadwords than the tag can count");
    ByteWriter w;
    // The tag word has the quadword count in its low 16 bits, the tag id shifted up by 28 and the
    // interrupt flag at bit 31; a zero word follows before the body.
    w.u32(quadwords | (std::uint32_t{tag_id_} << 28) | (interrupt_ ? 0x8000'0000u : 0u)).u32(0).bytes(body);
    return w.take();
}

}  // namespace test_support
