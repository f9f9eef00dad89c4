#include "field/cinema/mrg_member.hpp"

#include "field/field_scene/span_readers.hpp"

namespace field::detail {

ByteSpan member0(ByteSpan bytes) {
    // "MRG" and a zero byte; the count and length are only looked at after it.
    verify(word(bytes, 0) == mrg_magic && word(bytes, 8) != 0 && word(bytes, 4) == bytes.size());
    const std::uint64_t offset = word(bytes, 12);
    const std::uint64_t length = word(bytes, offset + 12);
    return slice(bytes, offset, length);
}

}  // namespace field::detail
