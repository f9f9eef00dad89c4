/*
 * Fuzzes the AFS directory lookup. The input gives an entry number and an archive image, which is
 * read from an in-memory stream: its first eight bytes are taken as the header, then afs_entry_in
 * resolves the entry against the stream and the image's size. Any entry it returns must lie wholly
 * inside the image, or the target aborts. Only three directory and read errors are accepted as
 * failures.
 */
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "data/archive.hpp"
#include "fuzz_seeds.hpp"
#include "support/afs_writer.hpp"
#include "support/byte_writer.hpp"

namespace {

// The entry number, then a writer-made archive: small entries and an empty one.
std::vector<std::uint8_t> with_entry(std::uint32_t entry, const std::vector<std::uint8_t>& archive) {
    // Little-endian, matching how the target's memcpy reads it back on the usual hosts.
    std::vector<std::uint8_t> input{static_cast<std::uint8_t>(entry), static_cast<std::uint8_t>(entry >> 8),
                                    static_cast<std::uint8_t>(entry >> 16),
                                    static_cast<std::uint8_t>(entry >> 24)};
    input.insert(input.end(), archive.begin(), archive.end());
    return input;
}

fuzz_seeds::Seeds seeds() {
    test_support::AfsWriter three;
    three.entry(0, test_support::text_bytes("first")).entry(2, test_support::text_bytes("third entry"));
    test_support::AfsWriter one;
    one.entry(0, std::vector<std::uint8_t>(16, 0x5A));
    return {with_entry(0, three.bytes()), with_entry(2, three.bytes()), with_entry(1, three.bytes()),
            with_entry(0, one.bytes())};
}

}  // namespace

OSTRANE_FUZZ_SEEDS(seeds)

// Input: a u32 entry number, then the archive's bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    std::int32_t entry;
    // The number is signed, so an entry of 0x80000000 or above arrives negative.
    std::memcpy(&entry, data, 4);
    std::string bytes(reinterpret_cast<const char*>(data + 4), size - 4);
    std::istringstream archive(bytes);
    try {
        const std::vector<std::uint8_t> header = read_range(archive, 0, 8);
        AfsEntry e = detail::afs_entry_in(archive, header, bytes.size(), entry);
        // The sum is taken in 64 bits so that a large offset plus size cannot wrap round.
        if (std::uint64_t{e.offset} + e.size > bytes.size()) std::abort();
    } catch (const std::runtime_error& e) {
        const std::string_view message = e.what();
        if (message != "Invalid AFS directory" && message != "AFS entry extends past archive" &&
            message != "Incomplete asset read") {
            std::abort();
        }
    }
    return 0;
}
