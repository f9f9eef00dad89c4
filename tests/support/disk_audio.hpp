#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

namespace test_support {

// Appends the whole float samples SDL's disk audio driver wrote to `file`
// since the last call; a sample the driver has half written is read on a
// later call.
inline void append_disk_audio(const std::filesystem::path& file, std::vector<float>& samples) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    const std::uintmax_t known = samples.size() * sizeof(float);
    if (ec || size <= known) return;
    const auto count = static_cast<std::size_t>((size - known) / sizeof(float));
    std::ifstream in(file, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(known));
    samples.resize(samples.size() + count);
    in.read(reinterpret_cast<char*>(samples.data() + samples.size() - count),
            static_cast<std::streamsize>(count * sizeof(float)));
    samples.resize(samples.size() - count + static_cast<std::size_t>(in.gcount()) / sizeof(float));
}

}  // namespace test_support
