#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace test_support {

// A fresh folder under the system's temporary folder, removed with its content
// when the object goes.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

// Writes a whole file, making its folders.
void write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
void write_file(const std::filesystem::path& path, std::string_view text);

// The whole content of a file; a file that cannot be opened raises.
std::string read_file(const std::filesystem::path& path);

// A file of exactly `size` bytes that holds `bytes` at its start and zeros
// after them, stored sparse so that disc-sized files cost no disk space.
void write_sparse_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                       std::uint64_t size);

// Makes `path` a symbolic link to itself, so that any lookup of it fails with
// a loop of links, and returns the file-system error text that a lookup named
// `operation` then raises.
std::string make_looping_link(const std::filesystem::path& path, const char* operation);

}  // namespace test_support
