#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "menus/shops.hpp"

// The shops and inns over their two sources of data, for the tests and the
// fuzz target, which supply the bytes without a disc.
namespace shop_detail {

// Shop, stock and inn records of the disc executable, by file offset.
inline constexpr std::uint64_t shop_records_at = 0x2B8F58;
inline constexpr std::uint64_t shop_record_size = 8;
inline constexpr std::uint64_t stock_records_at = 0x2B8500;
inline constexpr std::uint64_t stock_record_size = 24;
inline constexpr std::uint64_t inn_records_at = 0x2B95F0;
inline constexpr std::uint64_t inn_record_size = 10;

// Fills `out` with the executable's bytes at `offset`; false when they cannot
// all be read.
using ExecutableReader = std::function<bool(std::uint64_t offset, std::span<std::uint8_t> out)>;
// The bytes of an archive entry.
using EntryReader = std::function<std::vector<std::uint8_t>(std::int32_t entry)>;

// The disc executable in the archive's folder, opened for each read.
ExecutableReader executable_reader(const std::filesystem::path& archive);

// The archive entry whose member 0 holds the greetings of a room's people.
std::int32_t greeting_entry(int map, std::uint32_t shop);

void open_shop(ShopState& shop, const EntryReader& entries, const ExecutableReader& executable,
               const field::InteractionPoint& interaction, int map, CampMenu& menu,
               std::optional<EventRecord>& message, int message_override);
void open_inn(ShopState& shop, const ExecutableReader& executable, std::optional<EventRecord>& message,
              int row);

}  // namespace shop_detail
