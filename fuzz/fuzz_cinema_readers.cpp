// The readers the cinema unit shares: an MRG container's first member, and the
// matrix and transform records. The first byte picks the reader and its offset
// and stride.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "field/cinema/matrices.hpp"
#include "field/cinema/mrg_member.hpp"
#include "field_fuzz.hpp"
#include "fuzz_seeds.hpp"
#include "support/byte_writer.hpp"
#include "support/picture_writer.hpp"

namespace {

using test_support::Bytes;

void check_finite(const platform::Matrix4& m) {
    // Checked reals give finite matrices.
    for (const auto& row : m.m) {
        for (float f : row) {
            if (!std::isfinite(f)) std::abort();
        }
    }
}

fuzz_seeds::Seeds seeds() {
    // Members carry their length 12 bytes in, as the reader expects.
    test_support::MrgContainer mrg;
    mrg.members = {test_support::ByteWriter().u32(1).u32(2).u32(3).u32(16).take(),
                   test_support::ByteWriter().u32(4).u32(5).u32(6).u32(20).u32(7).take()};
    const Bytes container = test_support::concat({Bytes{0}, mrg.bytes()});

    test_support::ByteWriter rows;
    rows.u8(1);  // matrix, offset 0, stride 12
    for (int i = 0; i < 16; ++i) rows.f32(static_cast<float>(i) - 4.5f);
    test_support::ByteWriter transform;
    transform.u8(2);  // transform at offset 0
    for (const float f : {1.0f, 2.0f, 3.0f, 0.0f, 0.7071f, 0.0f, 0.7071f}) transform.f32(f);
    return {container, rows.take(), transform.take()};
}

}  // namespace

OSTRANE_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t options = data[0];
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);
    field_fuzz::guarded([&] {
        switch (options % 3) {
            case 0: {
                const auto member = field::detail::member0(bytes);
                if (member.data() < bytes.data() ||
                    member.data() + member.size() > bytes.data() + bytes.size())
                    std::abort();
                break;
            }
            case 1:
                check_finite(field::detail::matrix(bytes, options >> 6, 12 + (options >> 2 & 7)));
                break;
            default:
                check_finite(field::detail::transform(bytes, options >> 3));
                break;
        }
    });
    return 0;
}
