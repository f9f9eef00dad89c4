/*
 * Converts the progress block to and from its little-endian byte image, keeps chest flags and item
 * counts in the inventory block, compares resume records, and answers a few stage and countdown
 * questions. visit_words serves both progress_bytes and progress_from_bytes, so writer and reader
 * share one layout, and each word's width comes from its member's type. Chest flags are a bit
 * array indexed from first_flag_id.
 */
#include "world/session_records.hpp"

#include <type_traits>

#include "platform/bytes.hpp"
#include "platform/errors.hpp"

namespace {

// Calls `visit(offset, word)` for every word of the block in byte order; the
// one place that ties members to their byte positions.
template <typename Block, typename Visit>
void visit_words(Block& p, Visit&& visit) {
    auto triple = [&](std::size_t at, auto& t) {
        visit(at, t.hp);
        visit(at + 2, t.exp);
        visit(at + 4, t.level);
    };
    visit(0, p.stage);
    visit(2, p.leader_hp);
    visit(4, p.leader_exp);
    visit(6, p.legacy_money);
    visit(8, p.party_mode);
    triple(10, p.member2);
    visit(16, p.formation);
    visit(18, p.carrier_478);
    visit(20, p.carrier_550);
    visit(22, p.stage24_points);
    triple(24, p.guest_a);
    triple(30, p.guest_b);
    visit(36, p.money);
    visit(40, p.story_var38);
    visit(44, p.story_var39);
    visit(48, p.story_flags);
    triple(52, p.guest_c);
    visit(58, p.guest_id);
    visit(60, p.story_var54);
    triple(64, p.guest_d);
    visit(70, p.story_flag70);
    triple(72, p.guest_e);
    visit(78, p.battle_bits);
    triple(80, p.guest_f);
    visit(86, p.story_flag86);
    for (std::size_t i = 0; i < p.wear.size(); ++i) visit(88 + 2 * i, p.wear[i]);
}

std::size_t flag_byte(std::uint32_t flag_id) {
    if (flag_id < first_flag_id || flag_id > last_flag_id) platform::throw_array_subscript();
    // The byte comes from the offset from first_flag_id, the bit from the id itself; ids outside
    // the range raise the subscript fault.
    return (flag_id - first_flag_id) >> 3;
}

std::uint8_t flag_bit(std::uint32_t flag_id) {
    return static_cast<std::uint8_t>(1u << (flag_id & 7));
}

}  // namespace

std::array<std::uint8_t, progress_block_size> progress_bytes(const ProgressBlock& progress) {
    std::array<std::uint8_t, progress_block_size> out{};
    visit_words(progress, [&](std::size_t at, auto word) {
        // Each word is written low byte first in as many bytes as its member's size; a 16-bit -1
        // becomes FF FF.
        const auto bits = static_cast<std::uint32_t>(word);
        for (std::size_t i = 0; i < sizeof word; ++i)
            out[at + i] = static_cast<std::uint8_t>(bits >> (8 * i));
    });
    return out;
}

ProgressBlock progress_from_bytes(std::span<const std::uint8_t, progress_block_size> bytes) {
    ProgressBlock progress;
    visit_words(progress, [&](std::size_t at, auto& word) {
        using Word = std::remove_reference_t<decltype(word)>;
        // Two-byte members read 16 bits; any other size reads 32.
        if constexpr (sizeof(Word) == 2) {
            word = static_cast<Word>(platform::load_u16le(bytes.data() + at));
        } else {
            word = static_cast<Word>(platform::load_u32le(bytes.data() + at));
        }
    });
    return progress;
}

bool progress_equal(const ProgressBlock& a, const ProgressBlock& b) {
    return a == b;
}

bool has_flag(const InventoryBlock& inventory, std::uint32_t flag_id) {
    return (inventory.flags[flag_byte(flag_id)] & flag_bit(flag_id)) != 0;
}

void set_flag(InventoryBlock& inventory, std::uint32_t flag_id) {
    inventory.flags[flag_byte(flag_id)] |= flag_bit(flag_id);
}

bool open_chest(InventoryBlock& inventory, std::uint32_t flag_id, std::uint32_t item_id,
                std::uint32_t amount) {
    // A chest already flagged, or an amount of 0, changes nothing.
    if (has_flag(inventory, flag_id) || amount == 0) return false;
    if (item_id >= inventory.counts.size()) platform::throw_array_subscript();
    std::uint8_t& count = inventory.counts[item_id];
    // A full stack leaves the chest closed, to be opened again later.
    if (std::uint64_t{count} + amount > max_item_count) return false;
    count = static_cast<std::uint8_t>(count + amount);
    set_flag(inventory, flag_id);
    return true;
}

bool resume_equal(const ResumeRecord& a, const ResumeRecord& b) {
    // Inventory is compared through its flags and counts only.
    return a.name == b.name && a.x == b.x && a.y == b.y && a.z == b.z && a.camera_yaw == b.camera_yaw &&
           a.heading == b.heading && a.map_id == b.map_id && a.camera_pitch == b.camera_pitch &&
           a.camera_distance == b.camera_distance && a.camera_follow == b.camera_follow &&
           a.inventory.flags == b.inventory.flags && a.inventory.counts == b.inventory.counts &&
           a.has_leader_level == b.has_leader_level && a.leader_level == b.leader_level &&
           progress_equal(a.progress, b.progress);
}

bool resume_differs(const std::optional<ResumeRecord>& loaded, const ResumeRecord& record) {
    // No loaded record counts as a difference.
    return !loaded || !resume_equal(*loaded, record);
}

bool in_guest_stage_set(const ProgressBlock& progress) {
    const std::uint16_t s = progress.stage;
    // Example: 119 and 156 are in the set, while 120, 127 and 157 are not.
    return s >= 118 && s <= 156 && s != 120 && s != 121 && s != 127;
}

bool stage_at_least_147(const ProgressBlock& progress) {
    return progress.stage >= 147;
}

bool stage_in_132_134(const ProgressBlock& progress) {
    return progress.stage >= 132 && progress.stage <= 134;
}

std::int32_t prison_tick(std::int32_t& countdown, std::int32_t mode, std::int32_t busy,
                         std::uint32_t flag_word, std::int32_t blocker) {
    // Nothing happens while busy, while a blocker is set, or while bit 0x10 of the flag word is
    // set.
    if (busy != 0 || (flag_word & 0x10) != 0 || blocker != 0) return 0;
    // A negative countdown or mode 1 means no countdown runs.
    if (countdown < 0 || mode == 1) return 0;
    // At zero it returns 4749 on every call without going lower; from 2 the calls return 0, 0,
    // then 4749.
    if (countdown == 0) return 4749;
    --countdown;
    return 0;
}
