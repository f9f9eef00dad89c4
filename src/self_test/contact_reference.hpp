#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "battle/battle_records.hpp"
#include "battle/battle_scene.hpp"
#include "field/battle_setup.hpp"
#include "field/room.hpp"
#include "platform/math.hpp"

// The tutorial battle's reference lines, which the developers compare with
// what the original hardware shows. Every field prints as stored: bytes and
// 16-bit words unsigned, 32-bit values with the sign of their type, floats at
// standard output's shared precision. Lines are joined by newlines, without a
// last one (the line writer adds it).

// A command as the battle keeps it in 18 bytes: actor, target, a byte kept at
// 0xFF, ten zero bytes, kind, item and the last word, little-endian.
std::array<std::uint8_t, 18> command_record_bytes(const BattleCommand& command);

// "REF battle <next action> <terrain> <five enemy ids>".
std::string contact_battle_reference(std::int32_t next_action, std::int32_t terrain,
                                     const std::array<std::uint32_t, 5>& enemy_ids);

// "REF player" (the leader's unit, EN, TP and HP, then the five values of the
// leader summary) and "REF opponents" (per enemy slot its unit and EN cap, and
// for a filled slot TP, HP, EN, flags and status).
std::string contact_unit_reference(const field::BattleSetup& setup);

// "REF mounts": the slot kind and item of the leader's two equipment labels.
std::string contact_mount_reference(const field::BattleSetup& setup);

// "REF idle" (the idle clip's keys at 0.4588889 s), "REF cockpit" (the first
// three values of each row of the cockpit scene's camera) and "REF stage"
// (the leader's and the single foe's markers, the arena camera's position,
// field of view and near value).
std::string contact_stage_reference(const field::Room& arena, const platform::Matrix4& cockpit_camera);

// "REF rng" (the turn's generator words, last first), "REF command" (the
// first command's bytes), "REF turn" (each action) and "REF next" (the leader
// and the single foe after the turn: HP and status byte).
std::string contact_turn_reference(const BattleScene& battle);

// "REF exchange<n>" and each action's actor, target, item, counter flag,
// amount and target HP after.
std::string contact_exchange_reference(std::int32_t exchange, std::span<const BattleAction> actions);

// Moves the playback on to `time` seconds into the current action with one
// step of the difference; a clock already there or past it is left alone.
void smoke_advance_to(BattleScene& battle, float time);
