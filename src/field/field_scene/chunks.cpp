#include "field/field_scene/chunks.hpp"

namespace field::detail {

std::vector<ByteSpan> chunks(ByteSpan bytes, std::uint32_t type) {
    std::vector<ByteSpan> found;
    std::uint64_t offset = 0;
    while (offset < bytes.size()) {
        const std::uint64_t length = word(bytes, offset + 4);
        // Every chunk is sliced, wanted or not, so a broken length anywhere in
        // the level is an error rather than a silently shortened walk.
        const ByteSpan payload = slice(bytes, offset + 12, length);
        if (word(bytes, offset) == type) found.push_back(payload);
        offset += 12 + length;
    }
    return found;
}

ByteSpan chunk(ByteSpan bytes, std::uint32_t type, Position position) {
    const std::vector<ByteSpan> found = chunks(bytes, type);
    verify(found.size() == 1, position);
    return found.front();
}

}  // namespace field::detail
