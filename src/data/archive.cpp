#include "data/archive.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "platform/bytes.hpp"
#include "platform/errors.hpp"
#include "platform/file_names.hpp"
#include "settings/launcher_settings.hpp"

namespace {

namespace fs = std::filesystem;

using platform::fail;

std::uint64_t file_size_or_throw(const fs::path& path) {
    std::error_code ec;
    std::uint64_t size = fs::file_size(path, ec);
    if (ec) throw fs::filesystem_error("file_size", path, ec);
    return size;
}

std::string entry_file_name(std::int32_t entry) {
    return fmt::format("{:05}.bin", entry);
}

// The directory lookup of afs_entry through a stream the caller opened on the
// archive, so that it can go on to read the entry through the same stream.
AfsEntry afs_entry_through(std::ifstream& in, const fs::path& archive, std::int32_t entry) {
    if (!in.good()) fail("Cannot open AFSLIST0.AFS in the selected data folder");
    // An unreadable header (a folder in the archive's place opens here) is
    // reported before the file system is asked for the size.
    const std::vector<std::uint8_t> header = read_range(in, 0, 8);
    const std::uint64_t size = file_size_or_throw(archive);
    return detail::afs_entry_in(in, header, size, entry);
}

}  // namespace

namespace detail {

AfsEntry afs_entry_in(std::istream& archive, std::span<const std::uint8_t> header, std::uint64_t archive_size,
                      std::int32_t entry) {
    if (header.size() != 8) fail("Incomplete asset read");
    const std::uint64_t count = platform::load_u32le(header.data() + 4);
    if (std::memcmp(header.data(), "AFS\0", 4) != 0 || entry < 0 ||
        static_cast<std::uint64_t>(entry) >= count || archive_size < 8 * count + 8) {
        fail("Invalid AFS directory");
    }
    std::vector<std::uint8_t> record = read_range(archive, 8 + 8 * static_cast<std::uint64_t>(entry), 8);
    AfsEntry result{platform::load_u32le(record.data()), platform::load_u32le(record.data() + 4)};
    if (std::uint64_t{result.offset} + result.size > archive_size) fail("AFS entry extends past archive");
    return result;
}

}  // namespace detail

std::vector<std::uint8_t> read_range(std::istream& in, std::uint64_t offset, std::uint64_t length) {
    if (length > asset_size_limit) fail("Asset exceeds native reader limit");
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
    in.clear();
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(length));
    if (in.fail() || in.bad()) fail("Incomplete asset read");
    return bytes;
}

AfsEntry afs_entry(const fs::path& archive, std::int32_t entry) {
    std::ifstream in(archive, std::ios::binary);
    return afs_entry_through(in, archive, entry);
}

fs::path mod_override_path(const fs::path& mods, std::int32_t entry) {
    // No mods folder means no overrides; never paths relative to the working folder.
    if (mods.empty()) return {};
    const std::string name = entry_file_name(entry);
    for (const fs::path& pack : g_launcher_settings.enabled_packs) {
        fs::path candidate = platform::find_name_ignoring_case(mods / pack, "afs") / name;
        if (platform::is_regular_file_or_raise(candidate)) return candidate;
    }
    if (g_launcher_settings.loose_files_enabled) return platform::find_name_ignoring_case(mods, "afs") / name;
    return {};
}

Asset read_asset(const fs::path& archive, const fs::path& mods, std::int32_t entry) {
    fs::path override_file = mod_override_path(mods, entry);
    if (platform::exists_or_raise(override_file)) {
        // A loose override is found without a look at its kind: a named pipe
        // there is not opened (that would wait for ever) and fails on its size.
        std::ifstream in = platform::open_regular_file(override_file, std::ios::binary);
        std::uint64_t size = file_size_or_throw(override_file);
        if (size > asset_size_limit) fail("Asset exceeds native reader limit");
        if (!in) fail("Incomplete asset read");
        return Asset{read_range(in, 0, size), true};
    }
    std::ifstream in(archive, std::ios::binary);
    const AfsEntry record = afs_entry_through(in, archive, entry);
    std::vector<std::uint8_t> packed = read_range(in, record.offset, record.size);
    return Asset{decode_sd0(packed), false};
}

std::vector<std::uint8_t> read_raw_asset(const fs::path& archive, const fs::path& mods, std::int32_t entry,
                                         std::uint64_t max_bytes) {
    const fs::path override_file = mod_override_path(mods, entry);
    std::ifstream in;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    if (platform::exists_or_raise(override_file)) {
        size = file_size_or_throw(override_file);
        in = platform::open_regular_file(override_file, std::ios::binary);
    } else {
        in.open(archive, std::ios::binary);
        const AfsEntry record = afs_entry_through(in, archive, entry);
        offset = record.offset;
        size = record.size;
    }
    const std::uint64_t count = std::min(max_bytes, size);
    // Audio banks are larger than the asset limit, so this read has its own
    // allocation; `count` is bounded by a size the file system reported.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count));
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(count));
    if (!in || static_cast<std::uint64_t>(in.gcount()) != count) fail("Invalid game audio data");
    return bytes;
}

std::uint32_t read_u32_at(const Asset& asset, std::uint64_t offset) {
    return platform::checked_u32le(asset.bytes, offset);
}
