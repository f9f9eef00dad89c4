#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "field/room.hpp"
#include "self_test/step_engine.hpp"
#include "world/encounter_roll.hpp"
#include "world/event_record.hpp"
#include "world/session_records.hpp"
#include "world/walker.hpp"

struct BattleScene;
struct CampMenu;
struct EventState;
struct FrameRenderer;
struct HudResources;
struct SaveStorage;
struct Session;
struct ShopState;
struct Toast;
namespace field {
struct BattleSetup;
}  // namespace field

// The one record every step of the script shares. It names the session's
// values the way the steps speak of them (wherever the session keeps them:
// some live in the story's and the dialogue's contexts), holds the run the
// steps play their rows in, and keeps what one phase sets aside for a later
// one. It points into the session and is pointed at by the run's operations,
// so it never moves.
struct SmokeContext {
    explicit SmokeContext(Session& session);
    ~SmokeContext();
    SmokeContext(const SmokeContext&) = delete;
    SmokeContext& operator=(const SmokeContext&) = delete;

    Session& session;

    // The session's objects.
    field::Room& room;
    Walker& walker;
    EventState& events;
    FrameRenderer& frame;
    CampMenu& camp;
    ShopState& shop;
    std::optional<EventRecord>& message;  // the on-screen message record
    BattleScene& battle;
    field::BattleSetup& battle_setup;  // the last battle's set-up
    const SaveStorage& storage;

    // The session's values the script reads and sets.
    std::int32_t& current_trigger;
    Toast& notice;
    std::int32_t& scripted_answer;
    std::int32_t& last_answer;
    bool& save_point_prompt;
    bool& quit;
    std::int32_t& market_selector;
    std::int32_t& subtitle_count;  // subtitle pages the cinemas verified
    std::int32_t& story_battle;    // the story battle id
    bool& stage31_battle;
    bool& overworld_return_pending;

    // The operations, the shots flag and the kept progress blocks and noted
    // values of the step tables.
    SmokeRun run;

    // Kept by one phase for a later one.
    // The Veloria return's record and inventory id list, which the roll-back
    // puts back.
    std::optional<ResumeRecord> veloria_record;
    std::vector<std::uint32_t> veloria_inventory_ids;
    // Set aside at Fort Vessin: the leader level, the animation clock and the
    // field HUD (moved out of the renderer, which loads a fresh one).
    std::uint8_t vessin_leader_level = 0;
    double vessin_animation_clock = 0;
    std::unique_ptr<HudResources> vessin_field_hud;
    // The Quellspire audit's counts, printed rows after it ran: gates, item
    // boxes, other placed objects.
    std::array<std::int32_t, 3> quellspire_audit{};
    // Fort Vessin's record of the moment before the guest's status fixture,
    // put back a few rows on.
    std::optional<ResumeRecord> vessin_guest_record;
    // The scripted first battle's enemies, kept by the opening for the
    // closing phases.
    std::array<std::uint32_t, 5> scripted_enemy_ids{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    // The tutorial battle as its first turn was chosen (copy A) and played
    // out (copy B): the contact sequence puts each back to choose again.
    std::unique_ptr<BattleScene> tutorial_before_turn;
    std::unique_ptr<BattleScene> tutorial_after_turn;
    // The one encounter template, reset by Iluin's battle and by the
    // encounter roll.
    EncounterRoll encounter_template;
    // What the encounter roll keeps for the world battles after it: the
    // walker copy whose terrain is their arena, record E and the clock.
    std::optional<Walker> encounter_walker;
    std::optional<ResumeRecord> encounter_record;
    double encounter_clock = 0;
    // The world battle's turns: bit t for each target t the leader hit, bit a
    // for each other actor a.
    std::uint32_t world_leader_targets = 0;
    std::uint32_t world_other_actors = 0;

    // The record and the camp menu's item list the party phases start from,
    // which the field kits put back.
    std::optional<ResumeRecord> party_record;
    std::vector<std::uint32_t> party_inventory_ids;
    // The camp phases' scratch values: the record a row keeps to show that a
    // cancel changed nothing (K, then L), the walker before the world-map
    // seam, the migrated legacy inventory with the second camp menu built
    // over it, and the battle set-up built to compare the leader's HP. The
    // second menu shares the session's renderer, so it must be dropped with
    // the context, before the session goes.
    std::optional<ResumeRecord> unchanged_record;
    std::optional<Walker> seam_walker;
    std::unique_ptr<InventoryBlock> legacy_inventory;
    std::unique_ptr<CampMenu> legacy_menu;
    std::unique_ptr<field::BattleSetup> scratch_setup;
    // The party battle's turns: bit a for each actor a that struck with its
    // own weapon (the leader with item 478, the second member with 550).
    std::uint32_t party_attack_bits = 0;

    // The camera the opening keeps before it turns and zooms the orbit
    // camera, which the camera reset must give back.
    std::optional<ResumeRecord> camera_baseline;

    // Kept within a row of the walkthrough: the item counts Jorvo's supplies
    // must leave, and the record and inventory id list both passes of
    // Lissel's recruitment start from.
    decltype(InventoryBlock::counts) supply_counts{};
    std::optional<ResumeRecord> lissel_record;
    std::vector<std::uint32_t> lissel_inventory_ids;

    // A room loaded for a look only (a room reload that stays out of the
    // session). Room values read the scratch room while there is one; a room
    // change of the session drops it.
    std::optional<field::Room> scratch_room;
    // The message id of the last story page or message a frame step showed.
    std::int32_t last_shown_message = 0;
};

// A record of the live session, built now: what a checkpoint of this moment
// would hold.
ResumeRecord fresh_record(const SmokeContext& context);
