/*
 * Test helpers for the file system. `TempDir` makes a uniquely named folder and deletes it, with
 * everything inside, when it is destroyed. The free functions write, read, extend or self-link
 * files under such a folder, raising `std::runtime_error` or a file-system error when an operation
 * fails.
 */
#include "support/temp_dir.hpp"

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

namespace test_support {

TempDir::TempDir() {
    std::random_device random;
    // The name joins the process id and a random number. `create_directory` returns false when the
    // folder already exists, so a clash just tries again, up to 100 times.
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = std::filesystem::temp_directory_path() /
                         ("ostrane-test-" + std::to_string(::getpid()) + "-" + std::to_string(random()));
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code form keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(path_, ec);
}

void write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    // Truncation cuts any existing longer file to exactly `bytes`.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

void write_file(const std::filesystem::path& path, std::string_view text) {
    write_file(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string make_looping_link(const std::filesystem::path& path, const char* operation) {
    std::filesystem::create_directories(path.parent_path());
    // The link's target is its own file name, resolved relative to its folder, so the link points
    // at itself.
    std::filesystem::create_symlink(path.filename(), path);
    return std::filesystem::filesystem_error(operation, path,
                                             std::make_error_code(std::errc::too_many_symbolic_link_levels))
        .what();
}

void write_sparse_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                       std::uint64_t size) {
    write_file(path, bytes);
    // A `size` below the length of `bytes` cuts them short.
    std::filesystem::resize_file(path, size);
}

}  // namespace test_support
