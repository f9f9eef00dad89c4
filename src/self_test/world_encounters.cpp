/*
 * Reads the room's encounter bytes: the group and team counts at fixed offsets, the group team
 * lists, then fixed-size team records. smoke_encounter_team copies a base roll and fills its
 * enemies from one team record. smoke_encounter_roll walks on the overworld until an encounter
 * fires, checks how long that took, and keeps the roll, record and clock for the world battle
 * tables. smoke_encounter_audit starts every arena, then every team named in a group list, first
 * alone and then with the second member, and collects per-team failures before failing once.
 */
#include "self_test/world_encounters.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <exception>
#include <vector>

#include "battle/battle_controller.hpp"
#include "battle/battle_playback.hpp"
#include "battle/battle_scene.hpp"
#include "field/field_scene.hpp"
#include "platform/bytes.hpp"
#include "platform/errors.hpp"
#include "render/frame_renderer.hpp"
#include "self_test/smoke_context.hpp"
#include "self_test/smoke_output.hpp"
#include "self_test/world_tables.hpp"
#include "session/battle_start.hpp"
#include "session/session.hpp"
#include "settings/pad_bits.hpp"
#include "story/event_state.hpp"

namespace {

constexpr std::uint64_t group_count_at = 26;
constexpr std::uint64_t team_count_at = 28;
constexpr std::uint64_t team_lists_at = 2796;
// Past the team lists: two bytes, then 12 bytes a team.
constexpr std::uint64_t teams_after_lists = 2;
constexpr std::uint64_t team_list_words = 10;
constexpr std::uint64_t team_size = 12;

}  // namespace

std::uint16_t enc_word(std::span<const std::uint8_t> data, std::uint64_t offset) {
    return platform::checked_u16le(data, offset);
}

EncounterRoll smoke_encounter_team(const EncounterRoll& base, std::span<const std::uint8_t> data,
                                   std::uint64_t team) {
    const std::uint64_t groups = enc_word(data, group_count_at);
    if (team >= enc_word(data, team_count_at)) smoke_fail("ENC team out of bounds");
    // Teams start after the lists (10 words per group) and the 2 bytes past them. With 3 groups,
    // team 5 starts at 2796 + 2 + 60 + 60 = 2918.
    const std::uint64_t at =
        team_lists_at + teams_after_lists + 2 * team_list_words * groups + team_size * team;
    EncounterRoll roll = base;
    roll.team = static_cast<std::int32_t>(team);
    // One little-endian word is read for each enemy slot of the roll, two bytes apart.
    for (std::uint64_t i = 0; i < roll.enemies.size(); ++i) roll.enemies[i] = enc_word(data, at + 2 * i);
    return roll;
}

namespace {

constexpr std::int32_t roll_calls = 750;
constexpr float roll_distance = 10.0f;
constexpr std::uint32_t audited_models = 270;
constexpr std::uint16_t no_team = 0xFFFF;

std::span<const std::uint8_t> world_data(const SmokeContext& c) {
    return c.room.encounter_data;
}

std::uint32_t walker_copy_terrain(const SmokeContext& c) {
    // The walker copy used for the roll, when present, supplies the floor id used as the arena.
    return static_cast<std::uint32_t>(c.encounter_walker ? c.encounter_walker->floor_id : c.walker.floor_id);
}

void load_and_drop_arena(const SmokeContext& c) {
    const SceneContext& scene = c.session.scene;
    field::load_first_arena(scene.archive, scene.mods, &c.battle_setup);
}

// Returns the old bit and sets it when asked. An index past the end throws, which audit_team's
// caller catches per team, though not in the group-list loop.
bool bit_at(std::vector<bool>& bits, std::uint64_t index, bool set) {
    if (index >= bits.size()) platform::throw_vector_subscript();
    const bool was = bits[index];
    if (set) bits[index] = true;
    return was;
}

std::size_t set_bits(const std::vector<bool>& bits) {
    return static_cast<std::size_t>(std::count(bits.begin(), bits.end(), true));
}

void press_confirm(SmokeContext& c, std::int32_t times) {
    // The confirm bit goes to battle_input directly, bypassing the run's key presses and frame
    // steps.
    for (std::int32_t i = 0; i < times; ++i) battle_input(c.battle, static_cast<std::uint16_t>(pad::confirm));
}

// One team's battle must reach playback alone and with the second member,
// and its enemies' models must load.
void audit_team(SmokeContext& c, std::uint64_t team, std::vector<bool>& models) {
    const EncounterRoll record = smoke_encounter_team(c.encounter_template, world_data(c), team);
    const std::uint32_t arena = walker_copy_terrain(c);
    start_field_battle(c.session, record, arena, false);
    battle_frame_step(c.battle, 0.2f);
    press_confirm(c, 3);
    // Three confirms with the default formation must reach playback.
    if (c.battle.phase != 3) smoke_fail("No attack");
    bool fresh = false;
    for (const std::uint16_t id : record.enemies) {
        // A model id met for the first time marks the team fresh, and the arena then loads once
        // with it.
        if (id != no_team && !bit_at(models, id, true)) fresh = true;
    }
    if (fresh) load_and_drop_arena(c);

    c.events.queue.clear();
    // Formation 0 and an empty queue restart the same team so the second member takes a turn; two
    // rounds of three confirms cover both members.
    c.events.progress.formation = 0;
    start_field_battle(c.session, record, arena, false);
    for (std::int32_t i = 0; i < 2; ++i) {
        battle_frame_step(c.battle, 0.2f);
        press_confirm(c, 3);
    }
    if (c.battle.phase != 3 || !has_second_member(c.battle.setup)) smoke_fail("Missing party turn");
}

}  // namespace

void smoke_encounter_roll(SmokeContext& c) {
    c.run.ops.return_to_overworld(3523);
    c.encounter_template = EncounterRoll{};
    c.encounter_walker = c.walker;
    std::int32_t misses = 0;
    while (misses < roll_calls &&
           !roll_random_encounter(c.encounter_template, c.room, *c.encounter_walker, roll_distance))
        ++misses;
    const EncounterRoll& rolled = c.encounter_template;
    const bool known_enemy = std::ranges::any_of(rolled.enemies, [](std::uint16_t id) { return id < 270; });
    // Fewer than 10 misses fails, and so does hitting the cap of 750. The team must be valid and
    // at least one enemy id must be below 270, the size of the model bitmap.
    if (misses < 10 || misses > 749 || rolled.team < 0 || !known_enemy)
        smoke_fail("World encounter roll failed");
    c.run.ops.write_line(fmt::format("Encounter roll {} {} {} {}", smoke_uint(misses),
                                     smoke_uint(rolled.team), c.encounter_walker->floor_id,
                                     fmt::join(rolled.enemies, " ")));
    // Formation 1 is set before the record is kept, so the kept record holds it; the audit sets it
    // back after every team.
    c.events.progress.formation = 1;
    c.encounter_record = fresh_record(c);
    c.encounter_clock = c.frame.animation_clock;
}

void smoke_encounter_audit(SmokeContext& c) {
    const std::span<const std::uint8_t> data = world_data(c);
    std::vector<bool> teams(enc_word(data, team_count_at));
    std::vector<bool> models(audited_models);
    // Arenas 1 to 7 each start once with the rolled template and load, with the queue cleared
    // between them.
    for (std::uint32_t arena = 1; arena <= 7; ++arena) {
        start_field_battle(c.session, c.encounter_template, arena, false);
        load_and_drop_arena(c);
        c.events.queue.clear();
    }
    // A group listing a team the data does not hold fails the whole run here,
    // outside the per-team handler.
    const std::uint64_t entries = team_list_words * enc_word(data, group_count_at);
    for (std::uint64_t k = 0; k < entries; ++k) {
        const std::uint16_t team = enc_word(data, team_lists_at + 2 * k);
        if (team != no_team) bit_at(teams, team, true);
    }

    std::int32_t failures = 0;
    // Only teams named by some group are audited. A thrown error is counted and printed, and the
    // formation and queue are reset before the next team.
    for (std::uint64_t team = 0; team < teams.size(); ++team) {
        if (!teams[team]) continue;
        try {
            audit_team(c, team, models);
        } catch (const std::exception& e) {
            ++failures;
            c.run.ops.write_line(fmt::format("ENC failure {} {}", team, e.what()));
        }
        c.events.progress.formation = 1;
        c.events.queue.clear();
    }
    c.run.ops.write_line(fmt::format("ENC audit {} teams {} models", set_bits(teams), set_bits(models)));
    // The run fails only after every team has been tried and the totals printed.
    if (failures > 0) smoke_fail("World encounter coverage failed");
}
