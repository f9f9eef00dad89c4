/*
 * Writes a disc folder for tests and mod override files. DiscWriter::write creates the folder,
 * writes the archive at its full size, then makes the executable a sparse file of its full size
 * and writes each stored span into it at its offset.
 */
#include "support/disc_writer.hpp"

#include <fmt/format.h>

#include <fstream>
#include <stdexcept>

#include "support/temp_dir.hpp"

namespace test_support {

void DiscWriter::write(const std::filesystem::path& folder) const {
    std::filesystem::create_directories(folder);
    archive.write(folder / "AFSLIST0.AFS", archive_size);

    const auto exe = folder / "CORE_417.26";
    write_sparse_file(exe, {}, executable_size);
    // Opening with in and out together keeps the sparse file's length. Opening for output alone
    // would truncate it to zero.
    std::fstream out(exe, std::ios::binary | std::ios::in | std::ios::out);
    for (const auto& [offset, bytes] : executable) {
        out.seekp(static_cast<std::streamoff>(offset));
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // The stream's failure state persists, so a single check after the loop catches a failed seek
    // or write on any span.
    if (!out) throw std::runtime_error("cannot write " + exe.string());
}

std::filesystem::path write_mod_entry(const std::filesystem::path& mods, const std::filesystem::path& pack,
                                      std::uint32_t entry, const std::vector<std::uint8_t>& bytes) {
    // The entry number is zero-padded to five digits, so entry 42 becomes "00042.bin".
    auto path = (pack.empty() ? mods : mods / pack) / "afs" / fmt::format("{:05}.bin", entry);
    write_file(path, bytes);
    return path;
}

}  // namespace test_support
