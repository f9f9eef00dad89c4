/*
 * Plays four long story sequences: the rescue, the stage 18 sequence, the morning briefing and the
 * start of the courtyard battle. Each sequence chains cinema, caption and dialogue calls, and
 * returns at the first call that fails. The steps after that call, and their event changes, then
 * do not run. Between calls the scenes reload rooms, rebuild the walker, place actors and apply
 * story steps to the scene's events. The helpers set a room's arrival from a marker, point the
 * camera at the walker, trim placements, and in a self-test check the checkpoint round trip before
 * the courtyard fight.
 */
#include "story/story_scenes.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "field/room.hpp"
#include "menus/item_list.hpp"
#include "menus/party.hpp"
#include "menus/save_files.hpp"
#include "render/frame_renderer.hpp"
#include "story/event_state.hpp"
#include "story/scene_steps.hpp"
#include "story/staging.hpp"
#include "story/story_context.hpp"
#include "story/story_steps.hpp"
#include "world/resume_record.hpp"
#include "world/walker.hpp"

namespace {

constexpr std::int32_t briefing_messages = 25589;
constexpr std::int32_t briefing_events = 17164;

// The room's arrival point and heading become those of the marker.
void arrive_at(field::Room& room, std::uint32_t id) {
    // Takes the first marker with the id. If no marker has it, the error message includes the id.
    const auto& markers = room.arrival_markers;
    const auto found = std::find_if(markers.begin(), markers.end(),
                                    [id](const field::ArrivalMarker& m) { return m.id == id; });
    if (found == markers.end()) throw std::runtime_error(fmt::format("Missing rescue marker {}", id));
    room.arrival = {found->x, found->y, found->z};
    room.arrival_yaw = found->yaw;
}

// Copies the walker's camera distance, so each scene here calls it after rebuild_walker.
void map_camera(StoryContext& context) {
    context.scene.frame.camera_follow = 1;
    context.scene.frame.camera_distance = context.scene.walker.camera_distance;
}

void cut_actors(StoryContext& context, std::size_t count) {
    auto& placements = context.scene.room.placements;
    // Only ever shrinks the list. For example, 7 placements cut to 3 leaves 3, while a count of 9
    // leaves all 7.
    if (placements.size() > count) placements.resize(count);
}

// The self-test's proof that the live game comes back whole from its
// checkpoint: the record written must read back equal, and the story goes on
// from what was read.
void reload_through_checkpoint(StoryContext& context) {
    SceneContext& scene = context.scene;
    const ResumeRecord live = build_resume_record(scene.walker, scene.player_name, scene.frame.camera_follow,
                                                  scene.frame.inventory, scene.events);
    std::string message;
    // A failed write, a failed read or a record that differs from the live one all raise the same
    // error.
    if (!write_checkpoint(context.storage, live)) throw std::runtime_error("Courtyard reload");
    const std::optional<ResumeRecord> written = read_checkpoint(context.storage, message);
    if (!written || !resume_equal(*written, live)) throw std::runtime_error("Courtyard reload");
    // The checkpoint is read a second time, and progress is imported from that read rather than
    // from the live record.
    std::optional<ResumeRecord> reloaded = read_checkpoint(context.storage, message);
    if (!reloaded) throw std::runtime_error("Courtyard reload");
    import_progress(scene.events, reloaded->progress);
}

}  // namespace

void play_rescue_scene(StoryContext& context) {
    SceneContext& scene = context.scene;
    story_loop_off();
    // Evaluation stops at the first call that returns false, so none of the later cinemas or
    // captions play.
    if (!story_cinema(context, 25) || !story_dialogue(context, 25523, 896, 901) ||
        !story_cinema(context, 26) || !story_dialogue(context, 25523, 902, 905) ||
        !story_cinema(context, 27) || !story_captions(context, 906)) {
        return;
    }

    story_music(66);
    // The whole room is replaced by the farewell room before the player and the seven actors are
    // placed.
    scene.room = scene.farewell_room(scene.archive, scene.mods);
    place_player_for_rescue(scene, 4776);
    add_rescue_actor(scene, 2, 4777, 20802);
    add_rescue_actor(scene, 3, 4778, 20886);
    add_rescue_actor(scene, 4, 4779, 20970);
    add_rescue_actor(scene, 5, 4780, 21054);
    add_rescue_actor(scene, 25, 4781, 22650);
    add_rescue_actor(scene, 8, 4782, 21307);
    add_rescue_actor(scene, 9, 4783, 21390);
    if (!story_dialogue(context, 25507, 907, 925)) return;
    // The inventory list is synced after step 84, which runs only if the dialogue finished.
    story_step_84(scene.events, step_file(context, 17195));
    sync_inventory_list(context.dialogue.camp_menu);
    story_music_off();
    if (!story_captions(context, 926)) return;

    story_music(69);
    load_story_room(context, 17613, 0, true, 0, 0, 0, false);
    // The arrival is set from marker 4753 before the walker is rebuilt, and the camera follows the
    // rebuilt walker.
    arrive_at(scene.room, 4753);
    rebuild_walker(context);
    map_camera(context);
    add_rescue_actor(scene, 3, 4754, 20898);
    if (!story_dialogue(context, 25588, 927, 930)) return;

    scene.room.placements.pop_back();
    variant_reset(context);
    drop_cinema(context);
    story_step_85(scene.events, step_file(context, 17164));
    refresh_trigger(context);
    const ProgressBlock& progress = scene.events.progress;
    write_story_trace(std::cout, "Jorvo rescue ", progress.stage, scene.room.room_id, guest_record(progress),
                      progress.battle_bits);
}

void play_stage18_scene(StoryContext& context) {
    SceneContext& scene = context.scene;
    story_loop_off();
    story_music_off();
    story_step_18(scene.events, step_file(context, 17214));
    // The step tells its first call from its second by the state it leaves,
    // and both read the second file.
    const std::vector<std::uint8_t> first = step_file(context, 17234);
    const std::vector<std::uint8_t> second = step_file(context, 17235);
    // Two identical calls are made, and the existing note explains how they pick different
    // cinemas.
    if (!story_cinema(context, stage18_cinema(scene.events, first, second))) return;
    if (!story_cinema(context, stage18_cinema(scene.events, first, second))) return;
    if (!story_captions(context, stage18_cards(scene.events, second))) return;

    load_story_room(context, 17939, 2938, true, 0, 0, 0, false);
    rebuild_walker(context);
    refresh_trigger(context);
    map_camera(context);
    drop_cinema(context);
    story_music(48);
    if (!story_dialogue(context, 25631, 194, 201)) return;
    // Step 18_to_20 runs only if the closing dialogue is heard.
    story_step_18_to_20(scene.events, step_file(context, 17174));
}

void play_morning_briefing(StoryContext& context) {
    SceneContext& scene = context.scene;
    // The briefing step file is read once and shared by the three step 142 calls, which are passed
    // phases 1, 2 and 3.
    const std::vector<std::uint8_t> events = step_file(context, briefing_events);

    load_room_at_marker(scene, 17613, 4753);
    story_music(60);
    if (!story_dialogue(context, briefing_messages, 1730, 1735)) return;
    story_music_off();
    story_step_142(scene.events, events, 1, 0);

    load_room_at_marker(scene, 17611, 4763);
    story_actor(context, 2, 4759, 19787, 20802);
    story_actor(context, 4, 4760, 19789, 20970);
    story_actor(context, 5, 4761, 19790, 21054);
    story_actor(context, 9, 4762, 19794, 21390);
    if (!story_dialogue(context, briefing_messages, 1736, 1751)) return;
    story_step_142(scene.events, events, 2, 0);

    load_room_at_marker(scene, 17609, 4753);
    // The room's own placement count is saved so the added actors can be trimmed off. For example,
    // 6 own placements plus 4 actors makes 10, which is cut back to 6.
    const std::size_t own = scene.room.placements.size();
    story_actor(context, 2, 4754, 19787, 20807);
    story_actor(context, 4, 4755, 19789, 20975);
    story_actor(context, 5, 4756, 19790, 21059);
    story_actor(context, 9, 4757, 19794, 21395);
    // Reset so the later test sees -1 if the dialogue stores no choice.
    context.dialogue.choice_answer = -1;
    if (!story_dialogue(context, briefing_messages, 1752, 1762)) return;
    const std::int32_t answer = context.dialogue.choice_answer;
    if (answer == 1 && !story_dialogue(context, briefing_messages, 1763, 1767)) return;
    if (!story_dialogue(context, briefing_messages, 1768, 1774)) return;

    cut_actors(context, own);
    story_actor(context, 9, 4761, 19794, 21399);
    if (!story_message(context, briefing_messages, 1775)) return;
    // Phase 3 of the step also receives the player's answer.
    story_step_142(scene.events, events, 3, answer);
    cut_actors(context, own);

    story_player_at(context, 4760);
    refresh_trigger(context);
    drop_cinema(context);
    sync_inventory_list(context.dialogue.camp_menu);
    write_story_trace(std::cout, "Morning briefing ", answer, scene.events.progress.stage, scene.room.room_id,
                      scene.events.progress.money);
}

void start_courtyard_battle(StoryContext& context) {
    SceneContext& scene = context.scene;
    // Only in a self-test is the checkpoint written and read back, before step 24 runs.
    if (scene.self_test) reload_through_checkpoint(context);
    const StoryBattle courtyard =
        story_step_24(scene.events, step_file(context, 17143), step_file(context, 18176));
    context.courtyard_battle = true;
    start_battle_on(context, courtyard.enemies, courtyard.arena, true);
    // The battle message is built after the battle has started, using the player's name.
    courtyard_battle_message(scene.events, context.battle, scene.player_name);
}
