/*
 * Builds SD0 compressed entries, either token by token through Sd0Writer or from plain data
 * through sd0_encode. Every item first passes through begin_item, which opens a fresh control byte
 * after each eighth item and sets the item's bit when it is a token. finish prepends the 12-byte
 * header without changing the writer. sd0_encode walks the data greedily and chooses at each
 * position between a back copy found through hash chains, a fill of one repeated byte, and keeping
 * the byte pending. Pending bytes are flushed as raw runs or literals before each token.
 */
#include "support/sd0_writer.hpp"

#include <algorithm>
#include <span>
#include <stdexcept>
#include <vector>

#include "support/byte_writer.hpp"

namespace test_support {

void Sd0Writer::begin_item(bool token) {
    // items_in_control_ starts at 8, so the very first item opens the first control byte. Later,
    // the ninth item opens a new one at the stream's current end.
    if (items_in_control_ == 8) {
        control_at_ = stream_.size();
        stream_.push_back(0);
        items_in_control_ = 0;
    }
    // The bit index is the item's position under its control byte, lowest bit first.
    if (token) stream_[control_at_] |= static_cast<std::uint8_t>(1u << items_in_control_);
    ++items_in_control_;
}

Sd0Writer& Sd0Writer::literal(std::uint8_t byte) {
    begin_item(false);
    stream_.push_back(byte);
    return *this;
}

Sd0Writer& Sd0Writer::copy(std::uint32_t distance, std::uint32_t count) {
    // Counts of 16 and up always take the long form, and long_copy throws above 271.
    if (count >= 16) return long_copy(distance, count);
    if (count < 3) throw std::invalid_argument("SD0 copies hold at least 3 bytes");
    begin_item(true);
    // The count is in the low nibble and the distance's low nibble above it. For example, distance
    // 0x123 with count 5 gives 35 12.
    stream_.push_back(static_cast<std::uint8_t>(((distance & 15) << 4) | count));
    stream_.push_back(static_cast<std::uint8_t>(distance >> 4));
    return *this;
}

Sd0Writer& Sd0Writer::long_copy(std::uint32_t distance, std::uint32_t count) {
    if (count < 16 || count > 271) throw std::invalid_argument("long SD0 copies hold 16 to 271 bytes");
    begin_item(true);
    stream_.push_back(static_cast<std::uint8_t>((distance & 15) << 4));
    stream_.push_back(static_cast<std::uint8_t>(distance >> 4));
    // For example, a count of 271 gives FF.
    stream_.push_back(static_cast<std::uint8_t>(count - 16));
    return *this;
}

Sd0Writer& Sd0Writer::fill(std::uint8_t byte, std::uint32_t count) {
    if (count < 3 || count > 18) throw std::invalid_argument("SD0 fills hold 3 to 18 bytes");
    begin_item(true);
    // Low nibble 1 marks a fill. For example, 18 copies give F1.
    stream_.push_back(static_cast<std::uint8_t>(((count - 3) << 4) | 1));
    stream_.push_back(byte);
    return *this;
}

Sd0Writer& Sd0Writer::raw(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 18 || bytes.size() > 4113)
        throw std::invalid_argument("SD0 raw runs hold 18 to 4113 bytes");
    // For example, 4113 bytes give d = 4095, written as F2 FF.
    const auto d = static_cast<std::uint32_t>(bytes.size() - 18);
    begin_item(true);
    stream_.push_back(static_cast<std::uint8_t>(((d & 15) << 4) | 2));
    stream_.push_back(static_cast<std::uint8_t>(d >> 4));
    stream_.insert(stream_.end(), bytes.begin(), bytes.end());
    return *this;
}

Sd0Writer& Sd0Writer::stray_token_bytes(std::span<const std::uint8_t> bytes) {
    // The item is flagged as a token, but its bytes go in exactly as given.
    begin_item(true);
    stream_.insert(stream_.end(), bytes.begin(), bytes.end());
    return *this;
}

std::vector<std::uint8_t> Sd0Writer::finish(std::uint32_t unpacked_length) const {
    // The default packed length counts the header as well as the stream.
    return finish(unpacked_length, static_cast<std::uint32_t>(12 + stream_.size()));
}

std::vector<std::uint8_t> Sd0Writer::finish(std::uint32_t unpacked_length, std::uint32_t packed_length,
                                            std::span<const std::uint8_t> trailing) const {
    ByteWriter out;
    out.text(std::string_view("SD0\0", 4))
        .u32(packed_length)
        .u32(unpacked_length)
        .bytes(stream_)
        .bytes(trailing);
    return out.take();
}

namespace {

// 4095 is the largest distance 12 bits hold. chain_depth bounds how many earlier positions are
// tried at each position.
constexpr std::size_t window = 4095;
constexpr std::size_t max_copy = 271;
constexpr std::size_t max_fill = 18;
constexpr std::size_t min_raw = 18;
constexpr std::size_t max_raw = 4113;
constexpr int chain_depth = 48;

std::uint32_t hash3(const std::uint8_t* p) {
    // A multiplicative hash of three bytes. Shifting the 32-bit product right by 17 leaves 15
    // bits, an index below the 32768 heads.
    return ((static_cast<std::uint32_t>(p[0]) << 16 | p[1] << 8 | p[2]) * 2654435761u) >> 17;
}

}  // namespace

std::vector<std::uint8_t> sd0_encode(std::span<const std::uint8_t> data) {
    Sd0Writer writer;
    const std::size_t n = data.size();
    // The chain heads outlive the call: filling 32,768 of them for every small
    // entry cost far more than encoding it. Only the slots this call touched
    // are emptied again, whatever way it ends.
    thread_local std::vector<std::int64_t> head(1 << 15, -1);
    // The destructor resets only the slots that insert could have set, including when an exception
    // leaves the call.
    struct EmptyHeads {
        std::span<const std::uint8_t> data;
        ~EmptyHeads() {
            for (std::size_t at = 0; at + 3 <= data.size(); ++at) head[hash3(&data[at])] = -1;
        }
    } empty_heads{data};
    // prev links each position to the previous position with the same hash, and -1 ends a chain.
    std::vector<std::int64_t> prev(n, -1);
    std::size_t pending_from = 0;  // first byte not yet written

    auto flush_literals = [&](std::size_t upto) {
        // Runs of 18 or more pending bytes go out as raw runs of up to 4113, and anything shorter
        // goes out as single literals. For example, 4120 pending bytes give one raw run of 4113
        // and then 7 literals.
        while (upto - pending_from >= min_raw) {
            std::size_t run = std::min(upto - pending_from, max_raw);
            writer.raw(data.subspan(pending_from, run));
            pending_from += run;
        }
        for (; pending_from < upto; ++pending_from) writer.literal(data[pending_from]);
    };
    auto insert = [&](std::size_t at) {
        if (at + 3 > n) return;
        std::uint32_t h = hash3(&data[at]);
        prev[at] = head[h];
        head[h] = static_cast<std::int64_t>(at);
    };

    std::size_t i = 0;
    while (i < n) {
        // fill counts the run of data[i] starting at i, itself included, capped at 18.
        std::size_t fill = 1;
        while (fill < max_fill && i + fill < n && data[i + fill] == data[i]) ++fill;

        std::size_t best_len = 0, best_dist = 0;
        if (i + 3 <= n) {
            std::int64_t candidate = head[hash3(&data[i])];
            for (int depth = 0; candidate >= 0 && depth < chain_depth; ++depth) {
                std::size_t dist = i - static_cast<std::size_t>(candidate);
                // Chains run from newest to oldest, so once a candidate lies beyond the window
                // every later one does too.
                if (dist > window) break;
                std::size_t len = 0;
                // A match may run past i into the bytes it copies, since the candidate is always
                // earlier and every read stays inside data.
                std::size_t limit = std::min(max_copy, n - i);
                while (len < limit && data[static_cast<std::size_t>(candidate) + len] == data[i + len]) ++len;
                if (len > best_len) {
                    best_len = len;
                    best_dist = dist;
                }
                candidate = prev[static_cast<std::size_t>(candidate)];
            }
        }

        std::size_t step = 0;
        // Ties favour the copy. For example, five equal bytes with a best match of 5 become one
        // copy.
        if (best_len >= 3 && best_len >= fill) {
            flush_literals(i);
            writer.copy(static_cast<std::uint32_t>(best_dist), static_cast<std::uint32_t>(best_len));
            step = best_len;
        } else if (fill >= 3) {
            flush_literals(i);
            writer.fill(data[i], static_cast<std::uint32_t>(fill));
            step = fill;
        } else {
            // pending_from stays where it is, so this byte joins the pending ones.
            step = 1;  // stays pending; written as a literal or in a raw run
        }
        // Every consumed position is hashed, so later matches can start inside copies and fills.
        for (std::size_t j = 0; j < step; ++j) insert(i + j);
        i += step;
        // A token has already flushed up to its start, so pending bytes resume right after it.
        if (step > 1) pending_from = i;
    }
    flush_literals(n);
    return writer.finish(static_cast<std::uint32_t>(n));
}

}  // namespace test_support
