/*
 * Supplies the mining, siege and palace procedures that the step rows name, as a fixed table of
 * name and action pairs returned by smoke_mining_procedures. Each action reads values through the
 * run's ops in a set order. It then either writes a line, reloads the siege room from the
 * checkpoint, or plays the suit-data choice twice from one saved state, calling smoke_fail when a
 * check does not hold.
 */
#include "self_test/walk_mining_procedures.hpp"

#include <algorithm>
#include <array>
#include <string>

#include <fmt/format.h>

#include "render/frame_renderer.hpp"
#include "self_test/smoke_context.hpp"
#include "self_test/smoke_output.hpp"
#include "self_test/walkthrough.hpp"
#include "world/session_records.hpp"

namespace {

using V = SmokeValue;

// Narrows the ops' read to 32 bits; `arg` is passed through as the value's index or key.
std::int32_t read_int(const SmokeRun& run, SmokeValue value, std::int32_t arg = 0) {
    return static_cast<std::int32_t>(run.ops.read(value, arg));
}

// The two guest lines differ only in their prefix and in the progress word read as experience: 66
// for Harrowick, 74 for Malvek.
constexpr std::array<SmokeProcedure, 4> mining_procedures{{
    {smoke_harrowick_party, [](SmokeContext& c) { smoke_guest_party_line(c.run, "Harrowick party ", 66); }},
    {smoke_malvek_party, [](SmokeContext& c) { smoke_guest_party_line(c.run, "Malvek party ", 74); }},
    {smoke_siege_wave_restore, [](SmokeContext& c) { smoke_siege_restore(c.run); }},
    {smoke_suit_data_choice, [](SmokeContext& c) { smoke_suit_choice(c.run, c.frame.inventory); }},
}};

}  // namespace

std::span<const SmokeProcedure> smoke_mining_procedures() {
    return mining_procedures;
}

void smoke_guest_party_line(SmokeRun& run, std::string_view text, std::int32_t experience) {
    // Each value read in the line's order: the reads answer in turn.
    const std::int32_t character = read_int(run, V::guest_character);
    const auto stat = static_cast<std::uint16_t>(read_int(run, V::guest_stat_word, 0));
    const std::int32_t max_hp = read_int(run, V::guest_max_hp);
    const std::int32_t count = read_int(run, V::guest_weapon_count);
    std::string line = fmt::format("{}{} {} {} {}", text, smoke_int(character), smoke_u16(stat),
                                   smoke_int(max_hp), smoke_int(count));
    // The weapon count read above bounds this loop, so a guest with zero weapons gets only the
    // experience word after its header values.
    for (std::int32_t k = 0; k < count; ++k) {
        const std::int32_t item = read_int(run, V::guest_weapon_item, k);
        const std::int32_t word = read_int(run, V::guest_weapon_word, k);
        line += fmt::format(" {}/{}", smoke_int(item), smoke_int(word));
    }
    line += ' ' + smoke_u16(static_cast<std::uint16_t>(read_int(run, V::progress_word, experience)));
    run.ops.write_line(line);
}

void smoke_siege_restore(SmokeRun& run) {
    // The save round trip must compare equal before the checkpoint is imported, or the row fails
    // here.
    if (!run.ops.save_and_compare()) smoke_fail("Siege wave save");
    run.ops.import_checkpoint();
    // The battle bits (progress word 78) and the stage are read after the import, so the reload
    // carries the checkpoint's values rather than the live session's.
    const auto bits = static_cast<std::uint32_t>(read_int(run, V::progress_word, 78));
    const auto stage = static_cast<std::uint32_t>(read_int(run, V::stage));
    run.ops.reload_room(RoomReloadStep{18203, 0, true, 0, bits, stage, false, true});
}

void smoke_suit_choice(SmokeRun& run, InventoryBlock& inventory) {
    // Progress and inventory are copied before either answer so that the second pass starts
    // exactly where the first did.
    const ProgressBlock kept = run.ops.progress();
    const InventoryBlock before = inventory;
    for (const std::int32_t a : {0, 1}) {
        if (a == 1) {
            run.ops.import_progress(kept);
            inventory = before;
        }
        run.ops.set_answer(a);
        run.ops.take_gate(smoke_suit_gates[0].trigger, smoke_suit_gates[0].room);
        // For a = 0 the chosen item is 904 and the other is 906; for a = 1 they swap to 906 and
        // 904.
        const auto chosen = static_cast<std::size_t>(904 + 2 * a);
        const auto other = static_cast<std::size_t>(906 - 2 * a);
        const bool held = read_int(run, V::stage) == 94 && read_int(run, V::last_answer) == a &&
                          read_int(run, V::money) == 32231 &&
                          inventory.counts[chosen] == std::min(before.counts[chosen] + 50, 99) &&
                          inventory.counts[other] == before.counts[other];
        if (!held) smoke_fail(smoke_suit_data_choice);
        run.ops.take_gate(smoke_suit_gates[1].trigger, smoke_suit_gates[1].room);
    }
}
