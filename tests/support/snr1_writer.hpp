#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

// An SNR1 program module, little-endian:
//   0  "SNR1"
//   4  u32 offset of the relocation table     8  u32 number of relocations
//  12  u32 offset of the symbol table        16  u32 number of symbols
//  20  24 unused bytes                       44  u32 total length of the module
// A symbol is 12 bytes: u32 offset of its zero-terminated name, u32 value (a
// module offset), 2 unused bytes, u8 kind (2 = exported), 1 unused byte. A
// relocation is 12 bytes: u32 place of a 32-bit address field, u32 type (2 =
// 32-bit address), u32 target offset.
//
// This writer lays out the header, then the data area (bytes placed at the
// module offsets a test chooses, from 48 on), then the symbol table, the
// symbol names and the relocation table; with tables_at() the tables go to a
// chosen offset inside the data area instead, so that the data area's end is
// the module's end.
class Snr1Writer {
  public:
    Snr1Writer& data(std::uint32_t offset, std::span<const std::uint8_t> bytes);
    Snr1Writer& u16(std::uint32_t offset, std::uint16_t value);
    Snr1Writer& u32(std::uint32_t offset, std::uint32_t value);
    // A zero-terminated byte string.
    Snr1Writer& text(std::uint32_t offset, std::string_view text);
    // Makes the data area reach at least `end`, zero-filled.
    Snr1Writer& reserve(std::uint32_t end);

    Snr1Writer& symbol(std::string_view name, std::uint32_t value, std::uint8_t kind = 2);
    // A symbol whose name offset is given as is (possibly outside the module).
    Snr1Writer& symbol_at(std::uint32_t name_offset, std::uint32_t value, std::uint8_t kind = 2);
    Snr1Writer& relocation(std::uint32_t place, std::uint32_t target, std::uint32_t type = 2);

    // Puts the tables at `offset` (from 48 on, aligned to 4) rather than after
    // the data; they overwrite whatever data lies there.
    Snr1Writer& tables_at(std::uint32_t offset);

    // Overrides of header fields, for broken modules.
    Snr1Writer& magic(std::string_view four_bytes);
    Snr1Writer& length_field(std::uint32_t value);
    Snr1Writer& symbol_count(std::uint32_t value);
    Snr1Writer& relocation_count(std::uint32_t value);

    std::vector<std::uint8_t> bytes() const;

  private:
    struct Symbol {
        std::optional<std::string> name;
        std::uint32_t name_offset = 0;
        std::uint32_t value = 0;
        std::uint8_t kind = 0;
    };
    struct Relocation {
        std::uint32_t place, type, target;
    };

    std::vector<std::uint8_t> area_;  // module bytes from offset 48
    std::vector<Symbol> symbols_;
    std::vector<Relocation> relocations_;
    std::string magic_ = "SNR1";
    std::optional<std::uint32_t> tables_at_;
    std::optional<std::uint32_t> length_, symbol_count_, relocation_count_;
};

}  // namespace test_support
