/*
 * Stages scripted talks: palace and report talks chosen by story stage, the black ticket scene,
 * and the market gate. Each places the player at markers, adds actors to the room's placements and
 * runs dialogue from message files. A talk that returns false because its window closed stops the
 * scene with the staging left in place. Otherwise the scene puts back the room's own placements,
 * resets the variant and drops the cinema. Then, unless the game is quitting, it applies the story
 * step from its event file, refreshes inventory and trigger and writes a trace line.
 */
#include "story/palace_scenes.hpp"

#include <array>
#include <iostream>
#include <vector>

#include "field/room.hpp"
#include "menus/item_list.hpp"
#include "render/frame_renderer.hpp"
#include "story/event_state.hpp"
#include "story/scene_steps.hpp"
#include "story/staging.hpp"
#include "story/story_context.hpp"
#include "story/story_steps.hpp"
#include "story/world_map.hpp"
#include "world/walker.hpp"

namespace {

constexpr std::int32_t palace_events = 17164;
constexpr std::int32_t ticket_events = 17174;
constexpr std::int32_t market_events = 17167;
constexpr std::int32_t market_messages = 25603;
constexpr std::uint32_t ticket_town = 5;
constexpr std::int32_t ticket_departure = 3546;
// Index into the inventory counts that the ticket and market traces print.
constexpr std::size_t black_ticket = 935;

void palace_player(StoryContext& context, std::uint32_t marker) {
    place_player_in_palace(context.scene, marker);
}

void palace_actor(StoryContext& context, std::uint32_t slot, std::uint32_t marker, std::uint32_t model,
                  std::uint32_t motion) {
    add_palace_actor(context.scene, slot, marker, model, motion);
}

// Drops the most recently added placement, which is the actor staged last; it does nothing when
// the room holds none.
void remove_last_actor(StoryContext& context) {
    auto& placements = context.scene.room.placements;
    if (!placements.empty()) placements.pop_back();
}

// The talk of stage `stage`. False when the window closed where the room is
// left as it stands.
bool palace_talk(StoryContext& context, std::uint16_t stage,
                 const std::vector<field::InteractionPoint>& kept) {
    // A stage with no case stages nothing and returns true, so the caller still restores the room
    // and applies the step.
    switch (stage) {
        case 138:
            palace_player(context, 4754);
            palace_actor(context, 5, 4755, 19790, 21054);
            palace_actor(context, 19, 4756, 19803, 22146);
            if (!story_dialogue(context, 25589, 1673, 1684)) return false;
            remove_last_actor(context);
            palace_player(context, 4761);
            if (!story_dialogue(context, 25589, 1685, 1687)) return false;
            // Only the first two parts check their result. A window closed during this part still
            // returns true, so the music stops and the room is restored.
            story_music(60);
            story_dialogue(context, 25589, 1688, 1702);
            story_music_off();
            break;
        case 139:
            palace_player(context, 4755);
            palace_actor(context, 9, 9, 19794, 21399);
            story_dialogue(context, 25589, 1703, 1727);
            break;
        case 87:
            palace_player(context, 4754);
            palace_actor(context, 120, 4756, 19902, 20437);
            palace_actor(context, 224, 4757, 20006, 20437);
            story_dialogue(context, 25588, 945, 946);
            break;
        case 88:
            palace_player(context, 4753);
            palace_actor(context, 8, 4754, 19793, 21307);
            story_dialogue(context, 25591, 947, 955);
            break;
        case 89:
            palace_player(context, 4756);
            palace_actor(context, 24, 4753, 19808, 22571);
            palace_actor(context, 25, 4754, 19809, 22651);
            palace_actor(context, 28, 4757, 19811, 20562);
            palace_actor(context, 29, 4758, 19812, 20437);
            palace_actor(context, 32, 4759, 19815, 20562);
            palace_actor(context, 33, 4760, 19816, 20562);
            story_dialogue(context, 25591, 956, 970);
            break;
        case 90:
            palace_player(context, 4757);
            palace_actor(context, 26, 4758, 19810, 22734);
            story_dialogue(context, 25591, 971, 978);
            story_music_off();
            break;
        case 91:
            // The room as loaded, its own people back, for the last word.
            palace_player(context, 4753);
            context.scene.room.placements = kept;
            story_message(context, 25588, 979);
            break;
        case 92:
            palace_player(context, 4755);
            palace_actor(context, 9, 4753, 19794, 21399);
            // Reset so no earlier answer is read. Answer 0 picks 998; any other value, including
            // -1 left by no choice, picks 999. Message 1000 follows only if both are shown.
            context.dialogue.choice_answer = -1;
            if (story_dialogue(context, 25588, 980, 997) &&
                story_message(context, 25588, context.dialogue.choice_answer == 0 ? 998 : 999)) {
                story_message(context, 25588, 1000);
            }
            break;
        default:
            break;
    }
    return true;
}

}  // namespace

void play_palace_scene(StoryContext& context) {
    SceneContext& scene = context.scene;
    const std::uint16_t stage = stage_of(context);
    // Clearing after the move leaves an empty placement list, because a moved-from vector's state
    // is unspecified; the talk then adds only its own actors.
    const std::vector<field::InteractionPoint> kept = std::move(scene.room.placements);
    scene.room.placements.clear();
    // A closed window leaves the staged actors in the room, and no step is applied.
    if (!palace_talk(context, stage, kept)) return;

    scene.room.placements = kept;
    variant_reset(context);
    clear_circle(scene.room);
    drop_cinema(context);
    if (scene.quit) return;

    // Gets the choice answer, so stage 92's choice reaches the story step.
    story_step_87(scene.events, step_file(context, palace_events), scene.frame.inventory,
                  context.dialogue.choice_answer);
    sync_inventory_list(context.dialogue.camp_menu);
    refresh_trigger(context);
    const ProgressBlock& progress = scene.events.progress;
    // Stages 138 and 139 take the report trace; lower stages also print three inventory counts.
    if (stage >= 138) {
        write_story_trace(std::cout, "Durnhelm report ", progress.stage, scene.room.room_id, progress.money);
    } else {
        const auto& counts = scene.frame.inventory.counts;
        write_story_trace(std::cout, "Palace stage ", progress.stage, scene.room.room_id, progress.money,
                          counts[891], counts[904], counts[906]);
    }
}

void play_black_ticket_scene(StoryContext& context) {
    SceneContext& scene = context.scene;
    const bool in_town = scene.room.room_id == ticket_town;
    // Copied, not moved: the room's own people stay during a town scene until clear_actors, and
    // both copies are put back afterwards.
    const std::vector<field::InteractionPoint> kept_actors = scene.room.placements;
    const Walker kept_walker = scene.walker;

    place_player_for_ticket(scene, in_town ? 4757 : 4765);
    if (in_town) {
        story_music(44);
        clear_actors(context);
    }
    constexpr std::array<std::uint32_t, 4> away_markers{4757, 4771, 4767, 4766};
    // Slots 2 to 5 use their own number as the marker in town, or the listed markers elsewhere.
    // Model and motion follow the slot: slot 2 gives 19787 and 20802, slot 5 gives 19790 and
    // 21054.
    for (std::uint32_t slot = 2; slot <= 5; ++slot) {
        const std::uint32_t marker = in_town ? slot : away_markers[slot - 2];
        add_ticket_actor(scene, slot, marker, 19785 + slot, 20634 + 84 * slot);
    }
    if (in_town) {
        // The dialogue's result is ignored, so the room and walker are always put back.
        story_dialogue(context, 25631, 1056, 1073);
    } else {
        story_dialogue(context, 25631, 1017, 1055);
    }

    scene.room.placements = kept_actors;
    variant_reset(context);
    drop_cinema(context);
    scene.walker = kept_walker;
    if (scene.quit) return;

    story_step_94(scene.events, step_file(context, ticket_events), scene.frame.inventory);
    sync_inventory_list(context.dialogue.camp_menu);
    if (in_town) {
        return_to_overworld(context, ticket_departure);
    } else {
        refresh_trigger(context);
    }
    write_story_trace(std::cout, "Black ticket ", scene.events.progress.stage, scene.room.room_id,
                      scene.frame.inventory.counts[black_ticket]);
}

// The gate actor is added without saving the placements; either way out of the question ends with
// it still placed or removed by remove_last_actor.
void play_market_admission(StoryContext& context) {
    SceneContext& scene = context.scene;
    place_player_in_market(scene, 4754);
    add_market_actor(scene, 219, 4753, 20001, 20455);
    context.dialogue.choice_answer = -1;
    if (!story_message(context, market_messages, 1082)) return;
    // Answer 1 turns away: the actor is removed and the player moves to 4755, with no story step.
    if (context.dialogue.choice_answer == 1) {
        remove_last_actor(context);
        place_player_in_market(scene, 4755);
        variant_reset(context);
        drop_cinema(context);
        refresh_trigger(context);
        return;
    }
    if (!story_dialogue(context, market_messages, 1083, 1087)) return;
    const std::vector<std::uint8_t> events = step_file(context, market_events);
    // The step is applied before the room change and again after the second talk, using the same
    // event file.
    story_step_97(scene.events, events);
    load_story_room(context, 17775, 2889, true, 0, 0, 99, false);
    rebuild_walker(context);

    // The loaded room's placements are set aside while the four actors talk, then put back before
    // the last step.
    const std::vector<field::InteractionPoint> kept = std::move(scene.room.placements);
    scene.room.placements.clear();
    place_player_in_market(scene, 4758);
    add_market_actor(scene, 2, 4761, 19787, 20802);
    add_market_actor(scene, 3, 4759, 19788, 20886);
    add_market_actor(scene, 4, 4760, 19789, 20970);
    add_market_actor(scene, 5, 4762, 19790, 21054);
    if (!story_dialogue(context, market_messages, 1088, 1096)) return;

    scene.room.placements = kept;
    place_player_in_market(scene, 4773);
    story_step_97(scene.events, events);
    variant_reset(context);
    drop_cinema(context);
    refresh_trigger(context);
    write_story_trace(std::cout, "Market admitted ", scene.events.progress.stage, scene.room.room_id,
                      scene.frame.inventory.counts[black_ticket]);
}
