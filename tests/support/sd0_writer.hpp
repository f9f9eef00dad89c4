#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace test_support {

// Writes an SD0 stream token by token: a 12-byte header ("SD0", NUL, packed
// length, unpacked length), then control bytes each announcing eight items,
// lowest bit first, 0 for a literal byte and 1 for a token.
//
// Token forms, with N = b0 & 15 and D = (b1 << 4) | (b0 >> 4):
//   N = 0      three bytes; copy b2 + 16 bytes from D back
//   N = 1      fill: b1 repeated (b0 >> 4) + 3 times
//   N = 2      raw run of D + 18 bytes that follow the token
//   N = 3..15  copy N bytes from D back
class Sd0Writer {
  public:
    Sd0Writer& literal(std::uint8_t byte);
    // Copy of 3..271 bytes; 3..15 use the short form, 16..271 the long one.
    // Distance is written as given (12 bits), so invalid ones can be made.
    Sd0Writer& copy(std::uint32_t distance, std::uint32_t count);
    // The long form for any count of 16..271, and also for shorter counts
    // only reachable by hand-made data (count - 16 must fit a byte).
    Sd0Writer& long_copy(std::uint32_t distance, std::uint32_t count);
    Sd0Writer& fill(std::uint8_t byte, std::uint32_t count);  // 3..18
    Sd0Writer& raw(std::span<const std::uint8_t> bytes);      // 18..4113 bytes
    // Raw bytes put into the stream without an item of their own, for
    // truncated or malformed tokens.
    Sd0Writer& stray_token_bytes(std::span<const std::uint8_t> bytes);

    // The whole entry. The packed length field covers what was written unless
    // `packed_length` is given; `trailing` bytes follow it unannounced.
    std::vector<std::uint8_t> finish(std::uint32_t unpacked_length) const;
    std::vector<std::uint8_t> finish(std::uint32_t unpacked_length, std::uint32_t packed_length,
                                     std::span<const std::uint8_t> trailing = {}) const;

    std::size_t stream_size() const { return stream_.size(); }

  private:
    void begin_item(bool token);

    std::vector<std::uint8_t> stream_;
    std::size_t control_at_ = 0;
    int items_in_control_ = 8;
};

// A complete SD0 entry for `data`, made by a small greedy encoder that uses
// every token form where the data allows it.
std::vector<std::uint8_t> sd0_encode(std::span<const std::uint8_t> data);

}  // namespace test_support
