/*
 * Builds a minimap asset's bytes: magic, headings in 24-byte slots, the header padded or cut to
 * header_size, then the container.
 */
#include "support/minimap_writer.hpp"

#include <algorithm>

namespace test_support {

Bytes MinimapAsset::bytes() const {
    ByteWriter w;
    w.text(magic).u8(0);
    for (std::size_t d = 0; d < headings.size(); ++d) {
        // min keeps the pad at zero, rather than wrapping, once the writer is already past slot d.
        w.zeros(24 * d + 12 - std::min<std::size_t>(w.size(), 24 * d + 12));
        for (float c : headings[d]) w.f32(c);
    }
    if (w.size() < header_size) w.zeros(header_size - w.size());
    Bytes out = w.take();
    out.resize(header_size);
    const Bytes mrg = container.bytes();
    out.insert(out.end(), mrg.begin(), mrg.end());
    return out;
}

}  // namespace test_support
