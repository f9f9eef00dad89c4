#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "support/byte_writer.hpp"

struct ResumeRecord;

namespace test_support {

// A checkpoint or memory-card file laid out by version letter: a 56-byte
// header ("VFPC1-", four hex digits and two bytes as the save id, with byte 4
// the letter and byte 11 the level; the name at 12; x, y, z, yaw, heading,
// pitch and distance; the checksum at 52), the 1079-byte inventory body for
// letters "4" to "7" and "A" to "b", and the letter's extension bytes; letter
// "1" has a 44-byte header and its checksum at 44. The checksum is FNV-1a
// unless set.
struct SaveFileWriter {
    char letter = '4';
    std::uint16_t code = 0x01D1;  // the save id's digits: map 3
    std::uint8_t level = 0;       // header byte 11
    std::string name = "Tester";
    std::array<float, 7> floats{1, 2, 3, 4, 5, -0.34f, 25.5f};
    std::vector<std::uint8_t> body = std::vector<std::uint8_t>(1079, 0);
    std::vector<std::uint8_t> extension{};  // written as given
    std::optional<std::uint32_t> checksum{};

    // The extension length each letter of "A" to "b" carries.
    static std::size_t extension_length(char letter);

    Bytes bytes() const;
};

// The extension of a progress block: its first `length` little-endian bytes.
Bytes progress_extension(const ResumeRecord& record, std::size_t length);

// A random record that keeps every save rule: a stage from the saving
// stages, its members, flags and items as the stage needs them, a room the
// stage may save in, and a random name, position and camera.
ResumeRecord random_valid_record(std::mt19937& random);

}  // namespace test_support
