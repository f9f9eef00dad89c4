#pragma once

#include <sanitizer/asan_interface.h>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "support/byte_writer.hpp"

namespace test_support {

// A sound fixture damaged by fuzz input, three bytes an edit: a 16-bit
// position counted from `base` and wrapped to the fixture's size, and the new
// byte there; a position of 0xFFFF cuts the fixture short instead.
inline Bytes edited(const Bytes& fixture, std::span<const std::uint8_t> edits, std::size_t base = 0) {
    Bytes out = fixture;
    for (std::size_t i = 0; i + 3 <= edits.size() && !out.empty(); i += 3) {
        const std::size_t position = edits[i] | (edits[i + 1] << 8);
        if (position == 0xFFFF) {
            out.resize((base + edits[i + 2] * 7919u) % (out.size() + 1));
            continue;
        }
        out[(base + position) % out.size()] = edits[i + 2];
    }
    return out;
}

// A copy whose allocation ends where its bytes do, so that a read past the
// end reaches AddressSanitizer's guard as it would past a fresh copy.
inline Bytes exact(std::span<const std::uint8_t> bytes) {
    return Bytes(bytes.begin(), bytes.end());
}

inline std::map<std::int64_t, Bytes> exact(const std::map<std::int64_t, Bytes>& entries) {
    std::map<std::int64_t, Bytes> out;
    for (const auto& [number, bytes] : entries) out.emplace(number, exact(bytes));
    return out;
}

// Whether `edits` cut what they damage short anywhere.
inline bool cuts(std::span<const std::uint8_t> edits) {
    for (std::size_t i = 0; i + 3 <= edits.size(); i += 3) {
        if ((edits[i] | (edits[i + 1] << 8)) == 0xFFFF) return true;
    }
    return false;
}

// The damage `edited` makes, done in place for a fixture held for a whole
// fuzzing process (copying a large fixture, or every entry of a disc, for each
// input cost far more than the readers' work): while it lives, `fixture` holds
// it, or, from the last constructor, other bytes in its place; then its own
// bytes again. A cut puts an exact copy of what is left in the fixture's
// place, so that its new end is guarded too.
class Damage {
  public:
    Damage(Bytes& fixture, std::span<const std::uint8_t> edits, std::size_t base = 0)
        : Damage(fixture, 0, fixture.size(), edits, base) {}

    // The same damage to the `size` bytes from `first`, a member packed in
    // `fixture`, where `edits` do not cut.
    Damage(Bytes& fixture, std::size_t first, std::size_t size, std::span<const std::uint8_t> edits,
           std::size_t base = 0)
        : fixture_(fixture) {
        for (std::size_t i = 0; i + 3 <= edits.size() && size != 0; i += 3) {
            const std::size_t position = edits[i] | (edits[i + 1] << 8);
            if (position == 0xFFFF) {
                size = (base + edits[i + 2] * 7919u) % (size + 1);
                stand_in(exact(std::span<const std::uint8_t>(fixture_).subspan(first, size)));
                first = 0;
                continue;
            }
            const std::size_t at = first + (base + position) % size;
            if (!whole_) undo_.emplace_back(at, fixture_[at]);
            fixture_[at] = edits[i + 2];
        }
    }

    Damage(Bytes& fixture, Bytes replacement) : fixture_(fixture) { stand_in(std::move(replacement)); }

    // Bytes laid over parts of the fixture (each as far as the fixture
    // reaches), then the fixture cut to `length` where it is longer. This cut
    // is made in place, for a fixture too large to copy for every input: the
    // bytes past the new end are kept aside and, under AddressSanitizer,
    // poisoned where they lie, so that a read past the new end is caught as
    // past an exact copy.
    struct Patch {
        std::size_t first = 0;
        std::span<const std::uint8_t> bytes;
    };
    Damage(Bytes& fixture, std::span<const Patch> patches, std::size_t length) : fixture_(fixture) {
        for (const Patch& patch : patches) {
            for (std::size_t i = 0; i < patch.bytes.size() && patch.first + i < fixture_.size(); ++i) {
                std::uint8_t& byte = fixture_[patch.first + i];
                // Inputs mostly repeat the fixture's own bytes: only changes are undone.
                if (byte == patch.bytes[i]) continue;
                undo_.emplace_back(patch.first + i, byte);
                byte = patch.bytes[i];
            }
        }
        if (length < fixture_.size()) {
            cut_.assign(fixture_.begin() + static_cast<std::ptrdiff_t>(length), fixture_.end());
            fixture_.resize(length);
            ASAN_POISON_MEMORY_REGION(fixture_.data() + length, cut_.size());
        }
    }

    ~Damage() {
        if (!cut_.empty()) {
            ASAN_UNPOISON_MEMORY_REGION(fixture_.data() + fixture_.size(), cut_.size());
            fixture_.insert(fixture_.end(), cut_.begin(), cut_.end());
        }
        if (whole_) fixture_ = std::move(*whole_);
        for (auto u = undo_.rbegin(); u != undo_.rend(); ++u) fixture_[u->first] = u->second;
    }

    Damage(const Damage&) = delete;
    Damage& operator=(const Damage&) = delete;

  private:
    void stand_in(Bytes bytes) {
        if (!whole_) whole_ = std::move(fixture_);
        fixture_ = std::move(bytes);
    }

    Bytes& fixture_;
    std::optional<Bytes> whole_;  // the fixture while other bytes stand in its place
    std::vector<std::pair<std::size_t, std::uint8_t>> undo_;
    Bytes cut_;  // what a cut in place took off the end
};

}  // namespace test_support
