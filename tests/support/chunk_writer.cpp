#include "support/chunk_writer.hpp"

#include "support/byte_writer.hpp"

namespace test_support {

namespace {
// Streams carry a version stamp in every header; readers ignore it, so any
// constant does.
constexpr std::uint32_t version_stamp = 0x0001'0000;
}  // namespace

Bytes rw_chunk(std::uint32_t type, std::span<const std::uint8_t> payload) {
    ByteWriter w;
    w.u32(type).u32(static_cast<std::uint32_t>(payload.size())).u32(version_stamp).bytes(payload);
    return w.take();
}

Bytes rw_chunk(std::uint32_t type, std::initializer_list<Bytes> children) {
    return rw_chunk(type, concat(children));
}

Bytes rw_string(std::string_view text) {
    ByteWriter w;
    w.text(text).u8(0).align(4);
    return rw_chunk(0x02, w.data());
}

}  // namespace test_support
