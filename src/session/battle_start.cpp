/*
 * Turns an encounter roll into a running battle. `battle_arena` folds the requested arena number.
 * `start_field_battle` builds the set-up, then looks up the battle kind's wipe and music in
 * archive entry 2's table, which is read once and cached on the session. It plays the opening wipe
 * and the battle music, copies the leader's HP, the money and the kit counts into the set-up,
 * resets the battle scene and queues a battle event pointing at it. `start_battle_scene` resets
 * the scene from whatever set-up and seed the session already holds, so both must be filled before
 * it is called.
 */
#include "session/battle_start.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <span>

#include "battle/battle_controller.hpp"
#include "battle/setup_battle.hpp"
#include "data/archive.hpp"
#include "media/game_audio.hpp"
#include "platform/bytes.hpp"
#include "render/screen_wipe.hpp"
#include "session/session.hpp"

namespace {

constexpr std::int32_t battle_table_entry = 2;
constexpr std::uint32_t keep_arena = 41;
constexpr std::uint32_t closing_wipe = 5;
constexpr std::int32_t battle_start_sound = 261;
constexpr std::uint32_t repair_kit = 852;
constexpr std::uint32_t regeneration_kit = 858;
constexpr std::array<std::uint32_t, 12> arena_table{0, 1, 2, 3, 4, 5, 6, 7, 1, 2, 5, 6};

}  // namespace

// Numbers below 12 go through the table and larger ones drop by four: arena 9 gives 2 and arena 15
// gives 11. Arena 41 is tested first because the subtraction would otherwise turn it into 37.
std::uint32_t battle_arena(std::uint32_t arena, bool keep) {
    if (keep || arena == keep_arena) return arena;
    return arena < arena_table.size() ? arena_table[arena] : arena - 4;
}

void start_field_battle(Session& session, const EncounterRoll& record, std::uint32_t arena, bool keep) {
    // The formation is kept on the session because the set-up below reads it from there.
    for (std::size_t k = 0; k < session.last_formation.size(); ++k)
        session.last_formation[k] = record.enemies[k];
    const std::uint32_t mode = battle_arena(arena, keep);

    // Entry 4 is given as empty: a single foe (mode 0) then has no strategy
    // table to read and the set-up refuses it.
    session.battle_setup =
        setup_battle(session.events.glbdata, {}, session.last_formation, session.events.leader_level,
                     static_cast<std::int32_t>(mode), &session.events.progress);

    // The table is read only once per session, with the mods applied; later battles reuse the
    // cached bytes.
    if (session.battle_table.empty())
        session.battle_table = read_asset(session.archive, session.mods, battle_table_entry).bytes;
    session.field_music = current_music_id();

    const std::span<const std::uint8_t> table(session.battle_table);
    // Each battle kind owns a 4-byte row: kind 3 starts at 521196, with its music at 521198. The
    // kind is widened through u32, so a negative kind becomes a huge offset that the checked reads
    // reject.
    const std::uint64_t row =
        battle_table_offset +
        4 * static_cast<std::uint64_t>(static_cast<std::uint32_t>(session.battle_setup.battle_kind));
    const std::uint16_t wipe_switch = platform::checked_u16le(table, row);
    session.battle_music = platform::checked_u16le(table, row + 2);
    // The result track is cleared so that nothing set before this battle carries into it.
    session.result_music = 0;

    ScreenWipe wipe;
    // The opening wipe draws from the roll's generator. The closing wipe continues from the
    // opening wipe's random state, so the closing one must be loaded second.
    load_swef_layout(wipe, session.archive, wipe_switch, record.generator);
    auto closing = std::make_unique<ScreenWipe>();
    load_swef_layout(*closing, session.archive, closing_wipe, wipe.random_state);
    // Only the closing wipe is kept, owned by the frame for the end of the battle. The opening
    // wipe is local and is drawn once below.
    session.frame.screen_wipe = std::move(closing);

    const bool tool = session.dev.tool != 0;
    session.frame.quick_wipe = session.self_test || tool ? 1 : 0;
    set_loop_sound(false);
    play_sound(battle_start_sound);
    if (!tool)
        draw_screen_wipe(wipe, session.renderer, session.frame.field_texture.get(), session.self_test ? 1 : 0,
                         session.services);
    play_music(session.battle_music, 127, 127, 0);

    const ProgressBlock& progress = session.events.progress;
    field::BattleSetup& setup = session.battle_setup;
    // The stored HP is clamped to the set-up's maximum: 150 against a maximum of 120 gives 120.
    setup.leader.hp = std::min<std::int32_t>(setup.leader_max_hp, progress.leader_hp);
    setup.money = progress.money;
    // `at` throws the standard out-of-range error if the inventory's counts do not reach these
    // item numbers.
    setup.repair_kits = session.frame.inventory.counts.at(repair_kit);
    setup.regen_kits = session.frame.inventory.counts.at(regeneration_kit);

    // The seed must be stored before `start_battle_scene`, which reads it.
    session.battle_seed = record.generator;
    start_battle_scene(session);

    EventRecord request;
    request.is_battle = true;
    // The request holds a raw pointer to the session's battle, so that scene must stay in place
    // while the event is queued.
    request.battle_scene = &session.battle;
    request.message_id = -2;
    request.leader_status = setup.leader;
    session.events.queue.push_back(std::move(request));

    replace_room(session.frame.arena_room, nullptr);
    session.values.toast = {};
}

void start_battle_scene(Session& session) {
    const CampMenu* menu = session.frame.camp_menu.get();
    const ProgressBlock* progress = menu ? menu->progress : nullptr;
    // With no camp menu or no progress block, formation changes are off.
    const bool formation = progress && progress->party_mode == 2 && !in_guest_stage_set(*progress);
    reset_battle_scene(session.battle, session.battle_setup, session.battle_seed, formation);
}
