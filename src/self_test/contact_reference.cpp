/*
 * Builds the tutorial battle's "REF" reference lines. Two helpers append integers or floats to a
 * string, each after one blank, and each contact_*_reference function fills its lines from a
 * battle setup, an arena, a camera or a turn result. command_record_bytes packs a command into its
 * 18-byte record, which the turn line then prints byte by byte. smoke_advance_to moves a battle's
 * playback forward to a given time.
 */
#include "self_test/contact_reference.hpp"

#include <initializer_list>

#include "battle/battle_camera.hpp"
#include "battle/battle_playback.hpp"
#include "field/cinema.hpp"
#include "self_test/smoke_output.hpp"

namespace {

// The moment at which every track of clip 0 is sampled for the "REF idle" line.
constexpr float idle_sample_time = 0.4588889f;
constexpr std::int32_t idle_clip = 0;

// Appends each value after one blank.
void add(std::string& line, std::initializer_list<std::int64_t> values) {
    for (const std::int64_t v : values) {
        line += ' ';
        line += std::to_string(v);
    }
}

// Floats go through smoke_float, so they print at the output's shared precision.
void add_floats(std::string& line, std::initializer_list<double> values) {
    for (const double v : values) {
        line += ' ';
        line += smoke_float(v);
    }
}

void add_point(std::string& line, const field::Point& p) {
    add_floats(line, {p.x, p.y, p.z});
}

// The status byte of a unit record: the low byte of its status bits.
std::int64_t status_byte(const field::UnitStatus& unit) {
    // The status bits are masked to their low byte, so status bits 0x0123 print as 0x23, which is
    // 35.
    return static_cast<std::uint8_t>(static_cast<std::uint32_t>(unit.status) & 0xFF);
}

}  // namespace

std::array<std::uint8_t, 18> command_record_bytes(const BattleCommand& command) {
    // Value-initialised, so any byte not written below stays zero.
    std::array<std::uint8_t, 18> bytes{};
    bytes[0] = command.actor;
    bytes[1] = command.target;
    bytes[2] = command.marker;
    // The reserved bytes are copied from byte 3 upward; kind at byte 13 needs reserved to hold at
    // most ten of them, or kind overwrites the last.
    for (std::size_t i = 0; i < command.reserved.size(); ++i) bytes[3 + i] = command.reserved[i];
    bytes[13] = command.kind;
    // item and extra are stored low byte first: item 609 (0x261) gives bytes 97 and 2.
    bytes[14] = static_cast<std::uint8_t>(command.item & 0xFF);
    bytes[15] = static_cast<std::uint8_t>(command.item >> 8);
    bytes[16] = static_cast<std::uint8_t>(command.extra & 0xFF);
    bytes[17] = static_cast<std::uint8_t>(command.extra >> 8);
    return bytes;
}

std::string contact_battle_reference(std::int32_t next_action, std::int32_t terrain,
                                     const std::array<std::uint32_t, 5>& enemy_ids) {
    std::string line = "REF battle " + std::to_string(next_action) + " " + std::to_string(terrain);
    // All five ids are printed, including the 0xFFFF entries.
    for (const std::uint32_t id : enemy_ids) add(line, {id});
    return line;
}

std::string contact_unit_reference(const field::BattleSetup& setup) {
    const field::UnitStatus& leader = setup.leader;
    const field::LeaderSummary& stats = setup.leader_summary;
    std::string text = "REF player " + std::to_string(leader.id);
    add(text, {leader.en, leader.tp, leader.hp});
    add(text, {stats.max_hp, stats.melee_attack, stats.ranged_attack, stats.defence, stats.speed_bonus});
    text += "\nREF opponents";
    for (const field::UnitStatus& unit : setup.enemy_units) {
        add(text, {unit.id, unit.en_cap});
        // A slot whose unit id is 0xFFFF prints only its id and EN cap; every other slot adds five
        // more values.
        if (unit.id != 0xFFFF) add(text, {unit.tp, unit.hp, unit.en, unit.flags, unit.status});
    }
    return text;
}

std::string contact_mount_reference(const field::BattleSetup& setup) {
    std::string line = "REF mounts";
    for (const field::EquipmentLabel& label : setup.labels) add(line, {label.slot_kind, label.item});
    return line;
}

std::string contact_stage_reference(const field::Room& arena, const platform::Matrix4& cockpit_camera) {
    std::string text = "REF idle";
    for (const std::vector<field::Key>& track : battle_clip(arena, idle_clip).tracks) {
        // Each track gives seven values: four rotation components, then three translation
        // components.
        const field::Key key = field::interpolate_key(track, idle_sample_time);
        add_floats(text, {key.rotation[0], key.rotation[1], key.rotation[2], key.rotation[3],
                          key.translation[0], key.translation[1], key.translation[2]});
    }
    text += "\nREF cockpit";
    // Only the first three columns of each camera row are printed.
    for (const auto& row : cockpit_camera.m) add_floats(text, {row[0], row[1], row[2]});
    text += "\nREF stage";
    add_point(text, arena.party_position_1);
    add_point(text, arena.arena_focus);
    add_point(text, arena.camera_position);
    add_floats(text, {arena.fov, arena.camera_near});
    return text;
}

std::string contact_turn_reference(const BattleScene& battle) {
    const TurnResult& result = battle.turn_result;
    std::string text = "REF rng";
    add(text, {result.start_seed, result.plan_state, result.next_seed});
    text += "\nREF command";
    // The pending command always prints as 18 numbers.
    for (const std::uint8_t b : command_record_bytes(battle.pending_command)) add(text, {b});
    text += "\nREF turn";
    for (const BattleAction& a : result.actions)
        add(text, {a.actor, a.target, a.item, a.kind, a.amount, a.target_hp, a.level, a.counter});
    // units[0] and units[1] are read without a size check, so the turn result must hold at least
    // two units.
    const field::UnitStatus& leader = result.units[0];
    const field::UnitStatus& foe = result.units[1];
    text += "\nREF next";
    add(text, {leader.hp, status_byte(leader), foe.hp, status_byte(foe)});
    return text;
}

std::string contact_exchange_reference(std::int32_t exchange, std::span<const BattleAction> actions) {
    std::string line = "REF exchange" + std::to_string(exchange);
    for (const BattleAction& a : actions)
        add(line, {a.actor, a.target, a.item, a.counter, a.amount, a.target_hp});
    return line;
}

void smoke_advance_to(BattleScene& battle, float time) {
    // The whole difference goes in one battle_frame_step: a clock at 0.3 and a target of 0.85 give
    // a single step of 0.55 s.
    if (time > battle.clock) battle_frame_step(battle, time - battle.clock);
}
