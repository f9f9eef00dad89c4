#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "data/archive.hpp"

// Input: a u32 entry number, then the archive's bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    std::int32_t entry;
    std::memcpy(&entry, data, 4);
    std::string bytes(reinterpret_cast<const char*>(data + 4), size - 4);
    std::istringstream archive(bytes);
    try {
        const std::vector<std::uint8_t> header = read_range(archive, 0, 8);
        AfsEntry e = detail::afs_entry_in(archive, header, bytes.size(), entry);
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
