/*
 * Holds the world-map stage rows and the door-trigger rows, and returns each table as a span
 * through the two functions at the end. Each row returns an empty optional when its room, trigger
 * or stage test fails, and a boolean once it has acted. All rows share one StoryContext. They read
 * the stage and room through helpers, run dialogue, cinema and music calls, and advance EventState
 * through numbered story steps. They then reset the scene's cinema, circle or trigger and write a
 * trace line. The small helpers above the rows set the stage, place the walker at markers and
 * expose the dialogue's choice answer.
 */
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <vector>

#include "data/room_classes.hpp"

#include "battle/battle_scene.hpp"
#include "media/adx.hpp"
#include "menus/item_list.hpp"
#include "platform/sdl_handles.hpp"
#include "render/frame_renderer.hpp"
#include "story/caption_cards.hpp"
#include "story/event_state.hpp"
#include "story/market_lift.hpp"
#include "story/palace_scenes.hpp"
#include "story/prison.hpp"
#include "story/scene_steps.hpp"
#include "story/story_context.hpp"
#include "story/story_dispatcher.hpp"
#include "story/story_steps.hpp"
#include "story/world_map.hpp"
#include "world/walker.hpp"

// The world-map stage scenes and the trigger rows that end the call. Each row
// is a function named after its row and tests its own condition first, then
// plays its scene; the tables list them in the order they are tested. A
// blocking call that the window closed ends the row at once with the row's
// quit result, which is true unless the row says otherwise.

namespace {

using Result = std::optional<bool>;

// Message-set and step-file ids passed on to the dialogue calls and step_file.
constexpr std::int32_t world_map_messages = 25640;
constexpr std::int32_t harbour_messages = 25639;
constexpr std::int32_t market_messages = 25603;
constexpr std::int32_t market_events = 17167;

// Rows test this flag after a failed call, to tell a closed window from a skipped card set.
bool quit(const StoryContext& context) {
    return context.scene.quit;
}

// Returned by reference, so a row can set it to -1 before a prompt and read back the choice the
// prompt stored there.
std::int32_t& answer(StoryContext& context) {
    return context.dialogue.choice_answer;
}

// The stage is written both to the progress block and to event variable 6, so the two copies stay
// equal.
void set_stage(EventState& events, std::uint16_t stage) {
    events.progress.stage = stage;
    events.vars[6] = stage;
}

// The walker stands where the marker stands, still, keeping its heading.
void walker_to(StoryContext& context, const field::ArrivalMarker* marker) {
    Walker& walker = context.scene.walker;
    // A null marker leaves the position unchanged, but gait is still zeroed.
    if (marker != nullptr) {
        walker.x = marker->x;
        walker.y = marker->y;
        walker.z = marker->z;
    }
    walker.gait = 0;
}

// The walker stands at the first dock marker with the id, facing its way.
void walker_to_dock(StoryContext& context, std::uint32_t id) {
    const field::ArrivalMarker* marker = first_marker(context.scene.room, id);
    // Unlike walker_to, a missing marker is an error here, because the marker's yaw is read
    // afterwards.
    if (marker == nullptr) throw std::runtime_error("Missing dock marker");
    walker_to(context, marker);
    context.scene.walker.heading = marker->yaw;
}

// --- Phase 1: the world-map stage scenes (the dispatcher tests them on the
// world map only).

Result w1(StoryContext& context, DoorTransfer&) {
    // Plays only at stage 151, so it cannot play at the same time as w2 or w3.
    if (stage_of(context) != 151) return std::nullopt;
    // A skipped card set goes on; only a closed window stops the scene.
    if (!context.play_captions(context, 1842) && quit(context)) return true;
    // A failed dialogue ends the row before step 151 runs, so the stage stays 151 and the scene
    // can match again.
    if (!story_dialogue(context, world_map_messages, 1843, 1845)) return true;
    EventState& events = context.scene.events;
    story_step_151(events, field_events(context));
    write_story_trace(std::cout, "Sandreach departure ", events.progress.stage, room_of(context),
                      events.progress.money);
    return true;
}

Result w2(StoryContext& context, DoorTransfer&) {
    if (stage_of(context) != 146) return std::nullopt;
    if (!story_dialogue(context, world_map_messages, 1792, 1796)) return true;
    // Music 71 plays only for message 1797 and is turned off before the rest of the dialogue.
    story_music(71);
    if (!story_message(context, world_map_messages, 1797)) return true;
    story_music_off();
    if (!story_dialogue(context, world_map_messages, 1798, 1807)) return true;
    EventState& events = context.scene.events;
    story_step_146(events, field_events(context));
    // The camp menu's item list is synced only after step 146 has run on the events.
    sync_inventory_list(context.dialogue.camp_menu);
    write_story_trace(std::cout, "Jorvo rejoined ", events.progress.stage, room_of(context),
                      events.progress.money);
    return true;
}

Result w3(StoryContext& context, DoorTransfer&) {
    if (stage_of(context) != 135) return std::nullopt;
    EventState& events = context.scene.events;
    if (!story_message(context, world_map_messages, 1635)) return true;
    story_step_135(events, field_events(context));
    // The market step file is read once, before the room changes, and is kept for step 136 below.
    const std::vector<std::uint8_t> market = step_file(context, market_events);
    // The room is replaced here, so the walker is rebuilt and the actors are cleared before anyone
    // is placed.
    load_story_room(context, 17793, 2896, true, 0, 0, 136, false);
    rebuild_walker(context);
    clear_actors(context);
    story_player_at(context, 4769);
    story_actor(context, 2, 4770, 19787, 20802);
    story_actor(context, 4, 4771, 19789, 20970);
    story_actor(context, 5, 4772, 19790, 21054);
    story_actor(context, 11, 11, 19796, 21558);
    story_music(57);
    // Reset before the prompt, so a prompt that stores no answer leaves -1.
    answer(context) = -1;
    if (!story_message(context, 25604, 1636)) return true;
    const bool stays = answer(context) == 0;
    if (!story_dialogue(context, 25604, stays ? 1637 : 1638, stays ? 1637 : 1639)) return true;
    if (!story_dialogue(context, 25604, 1640, 1657)) return true;
    story_music(70);
    if (!story_message(context, 25604, 1658)) return true;
    story_music(57);
    if (!story_dialogue(context, 25604, 1659, 1662)) return true;
    // Step 136 receives the player's answer along with the market step file.
    story_step_136(events, market, answer(context));
    clear_actors(context);
    // Of the scene's actors, only actor 11 is put back after the clear.
    story_actor(context, 11, 11, 19796, 21558);
    variant_reset(context);
    drop_cinema(context);
    refresh_trigger(context);
    const std::uint16_t stage = events.progress.stage;
    // The trace logs the answer, the stage, the room, and whether the stage has reached 138. For
    // example, if step 136 leaves stage 138, the last field is true.
    write_story_trace(std::cout, "Skarn farewell ", answer(context), stage, room_of(context), stage >= 138);
    return true;
}

// The three rows test different stages (151, 146 and 135), so at most one of them matches on any
// call.
constexpr StoryRow world_map_stage_table[] = {w1, w2, w3};

// --- Phase 6: the trigger rows; each that matches ends the call.

// The signal: the scene's own audio plays to its end, or until skipped,
// before the story moves on.
Result t1(StoryContext& context, DoorTransfer& door) {
    // Needs room 4, door trigger 1883 and stage 153 together.
    if (room_of(context) != 4 || door.trigger != 1883 || stage_of(context) != 153) return std::nullopt;
    SceneContext& scene = context.scene;
    story_loop_off();
    if (!story_dialogue(context, world_map_messages, 1847, 1848)) return true;
    // Audio plays silently only in a self-test run without OSTRANE_TEST_AUDIO set. A normal run
    // always plays it audibly.
    const bool silent = scene.self_test && std::getenv("OSTRANE_TEST_AUDIO") == nullptr;
    const SceneStream stream = play_scene_adx(scene.archive, scene.mods, 17121, silent);
    // An empty stream skips the wait and goes straight to the step.
    if (stream) {
        platform::require_sdl(resume_scene_audio(stream));
        // In a self-test the row does not wait for the queue to drain.
        if (!scene.self_test) {
            while (scene_audio_queued(stream) > 0) {
                // Polls between delays until the queue is empty, a skip is asked for, or the
                // window closes.
                if (scene_skip_requested(scene.services, developer_run(scene), scene.quit)) break;
                scene.services.delay(10'000'000);
            }
        }
    }
    // A closed window skips step 153 and the cleanup but still ends the row with true.
    if (!quit(context)) {
        story_step_153(scene.events, field_events(context));
        clear_circle(scene.room);
        // Clears the context's trigger so the same door does not fire again straight away.
        context.trigger = 0;
        write_story_trace(std::cout, "Kovrin signal ", scene.events.progress.stage,
                          static_cast<std::uint32_t>(scene.room.variant));
    }
    return true;
}

Result t2(StoryContext& context, DoorTransfer& door) {
    // Matches at any stage up to 65. The message's result is ignored and the row always ends the
    // call.
    if (room_of(context) != 4 || door.trigger != 3501 || stage_of(context) > 65) return std::nullopt;
    story_message(context, harbour_messages, 725);
    return true;
}

// The landing: the carrier sets the party down at the point the step names.
Result t3(StoryContext& context, DoorTransfer& door) {
    if (room_of(context) != 17793 || door.trigger != 11 || stage_of(context) != 118) return std::nullopt;
    answer(context) = -1;
    // Any answer other than 0, including a closed window, ends the row with stage 118 unchanged.
    if (!story_message(context, market_messages, 1343) || answer(context) != 0) return true;
    clear_actors(context);
    story_player_at(context, 4758);
    story_actor(context, 2, 4754, 19787, 20802);
    story_actor(context, 4, 4756, 19789, 20970);
    story_actor(context, 5, 4757, 19790, 21054);
    story_actor(context, 11, 4759, 19796, 21575);
    drop_cinema(context);
    if (!story_dialogue(context, market_messages, 1344, 1348)) return true;
    drop_cinema(context);
    if (!story_cinema(context, 37)) return true;
    // The step and the landing below run only after the overworld has been reloaded.
    return_to_overworld(context, 3539);
    if (!story_dialogue(context, world_map_messages, 1349, 1362)) return true;
    EventState& events = context.scene.events;
    // Step 118 returns the point where the party lands, and the walker is placed there.
    const ScriptPosition point = story_step_118(events, step_file(context, market_events),
                                                step_file(context, 17254), field_events(context));
    land_on_overworld(context, point.x, point.z);
    write_story_trace(std::cout, "Quanli landing ", events.progress.stage, room_of(context), point.x,
                      point.z);
    return true;
}

// The return: declined, the party stays in the market.
Result t4(StoryContext& context, DoorTransfer& door) {
    if (room_of(context) != 17793 || door.trigger != 11 || stage_of(context) != 105) return std::nullopt;
    answer(context) = -1;
    // Only answer 1 declines, and so does a closed window; 0 or an untouched -1 goes on to the
    // return.
    if (!story_message(context, market_messages, 1179) || answer(context) == 1) {
        variant_reset(context);
        drop_cinema(context);
        return true;
    }
    if (!story_message(context, market_messages, 1180)) return true;
    EventState& events = context.scene.events;
    // Step 105 runs here, before the remaining dialogue, so a window closed after this point
    // leaves the step's changes in place.
    story_step_105(events, step_file(context, market_events), step_file(context, 17245),
                   step_file(context, 17246));
    if (!story_dialogue(context, market_messages, 1181, 1185)) return true;
    drop_cinema(context);
    if (!story_cinema(context, 28)) return true;
    if (!story_cinema(context, 29)) return true;
    return_to_overworld(context, 3539);
    // The landing point is read from the field events only after the overworld has been loaded.
    const ScriptPosition point = read_return_position(field_events(context));
    land_on_overworld(context, point.x, point.z);
    // Step 105_to_108 runs only if the whole dialogue is heard, but the trace is written either
    // way.
    if (story_dialogue(context, world_map_messages, 1191, 1209))
        story_step_105_to_108(events, field_events(context));
    const Walker& walker = context.scene.walker;
    write_story_trace(std::cout, "Skarn return ", events.progress.stage, room_of(context), walker.x,
                      walker.z);
    return true;
}

Result t5(StoryContext& context, DoorTransfer& door) {
    // Matches rooms that odd_within accepts between 17771 and 17793, door triggers 2894 to 2897,
    // and any stage from 104 on.
    if (!odd_within(room_of(context), 17771, 17793) || door.trigger < 2894 || door.trigger > 2897 ||
        stage_of(context) < 104)
        return std::nullopt;
    ride_market_lift(context, door.trigger);
    return true;
}

Result t6(StoryContext& context, DoorTransfer& door) {
    // The arrest plays only at stage 100. The cell event in t7 covers stages 101 and 102 in
    // another room.
    if (room_of(context) != 17779 || door.trigger != prison_arrest || stage_of(context) != 100)
        return std::nullopt;
    play_prison_event(context, prison_arrest);
    return true;
}

Result t7(StoryContext& context, DoorTransfer& door) {
    const std::uint16_t stage = stage_of(context);
    if (room_of(context) != 17787 || door.trigger != prison_cell || (stage != 101 && stage != 102))
        return std::nullopt;
    play_prison_event(context, prison_cell);
    return true;
}

Result t8(StoryContext& context, DoorTransfer& door) {
    if (room_of(context) != 17773 || door.trigger != 1938 || stage_of(context) != 98) return std::nullopt;
    play_market_admission(context);
    return true;
}

Result t9(StoryContext& context, DoorTransfer& door) {
    if (room_of(context) != 5 || door.trigger != 1973 || stage_of(context) != 96) return std::nullopt;
    play_black_ticket_scene(context);
    return true;
}

Result t10(StoryContext& context, DoorTransfer& door) {
    // t10 and t11 play the same palace scene, from different rooms at stages 87 and 90.
    if (room_of(context) != 17581 || door.trigger != 1923 || stage_of(context) != 87) return std::nullopt;
    play_palace_scene(context);
    return true;
}

Result t11(StoryContext& context, DoorTransfer& door) {
    if (room_of(context) != 17635 || door.trigger != 1926 || stage_of(context) != 90) return std::nullopt;
    play_palace_scene(context);
    return true;
}

// The talk in the guests' room; the room is drawn as before afterwards.
Result t12(StoryContext& context, DoorTransfer& door) {
    const std::uint16_t stage = stage_of(context);
    SceneContext& scene = context.scene;
    // Needs story_var54 to be zero and the stage to lie between 65 and 84 inclusive.
    if (room_of(context) != 17673 || door.trigger != 1929 || scene.events.progress.story_var54 != 0 ||
        stage < 65 || stage > 84)
        return std::nullopt;
    // The room variant is saved before the dialogue and restored afterwards, so the room draws as
    // before.
    const std::int32_t variant = scene.room.variant;
    walker_to(context, last_marker(scene.room, 4755));
    story_music(44);
    const bool heard = story_dialogue(context, 25595, 700, 709);
    // The music stops whether or not the dialogue finished.
    story_music_off();
    // Flag 54 is marked only when the whole dialogue was heard, so an interrupted talk leaves the
    // row able to match again.
    if (heard) mark_story_flag_54(scene.events, step_file(context, 17165));
    scene.room.variant = variant;
    clear_circle(scene.room);
    drop_cinema(context);
    refresh_trigger(context);
    return true;
}

Result t13(StoryContext& context, DoorTransfer& door) {
    if (room_of(context) != 17701 || door.trigger != 1928 || stage_of(context) != 65) return std::nullopt;
    SceneContext& scene = context.scene;
    // Placements and variant are copied before the dialogue and put back after it, before the
    // cinema is dropped.
    const std::vector<field::InteractionPoint> actors = scene.room.placements;
    const std::int32_t variant = scene.room.variant;
    walker_to(context, last_marker(scene.room, 4754));
    const bool heard = story_dialogue(context, 25595, 679, 699);
    scene.room.placements = actors;
    scene.room.variant = variant;
    drop_cinema(context);
    // Step 60 runs, with 67 passed as its last value, only when the dialogue completed.
    if (heard) story_step_60(scene.events, step_file(context, 17165), 67);
    clear_circle(scene.room);
    refresh_trigger(context);
    return true;
}

// The dock: the talk, then the room again with the walker at the second
// dock marker.
Result t14(StoryContext& context, DoorTransfer& door) {
    SceneContext& scene = context.scene;
    const std::uint16_t stage = stage_of(context);
    // Needs story_var38 to be zero, and the stage must be 41 or 44.
    if (room_of(context) != 17535 || door.trigger != 1918 || scene.events.progress.story_var38 != 0 ||
        (stage != 41 && stage != 44))
        return std::nullopt;
    story_loop_off();
    walker_to_dock(context, 4757);
    story_music(57);
    // This row's quit result is false, not true.
    if (!story_dialogue(context, 25583, 426, 444)) return false;
    mark_story_flag_38(scene.events, step_file(context, 17163));
    // The dock room is reloaded, so the walker is rebuilt for it before being moved to the second
    // dock marker.
    load_story_room(context, 17535, 3559, true, 0, 0, 0, false);
    clear_circle(scene.room);
    rebuild_walker(context);
    walker_to_dock(context, 4758);
    refresh_trigger(context);
    drop_cinema(context);
    return true;
}

Result t15(StoryContext& context, DoorTransfer& door) {
    if (room_of(context) != 18645 || door.trigger != 1739 || stage_of(context) != 55) return std::nullopt;
    story_loop_off();
    story_music(48);
    // t15 and t16 both run step 53 on file 17157. They differ only in the last value: 57 when
    // coming from stage 55, and 54 when coming from stage 53.
    if (!story_dialogue(context, 25563, 557, 596)) return true;
    story_step_53(context.scene.events, step_file(context, 17157), 57);
    clear_circle(context.scene.room);
    return true;
}

Result t16(StoryContext& context, DoorTransfer& door) {
    if (room_of(context) != 18641 || door.trigger != 1738 || stage_of(context) != 53) return std::nullopt;
    story_loop_off();
    if (!story_dialogue(context, 25563, 545, 551)) return true;
    story_step_53(context.scene.events, step_file(context, 17157), 54);
    clear_circle(context.scene.room);
    return true;
}

Result t17(StoryContext& context, DoorTransfer& door) {
    if (room_of(context) != 17993 || door.trigger != 1330 || stage_of(context) != 70) return std::nullopt;
    story_loop_off();
    // Step 71 is applied only if the dialogue is heard. The circle and trigger are reset in every
    // case.
    if (story_dialogue(context, 25479, 734, 755))
        story_step_to(context.scene.events, step_file(context, 17136), 71);
    clear_circle(context.scene.room);
    refresh_trigger(context);
    return true;
}

// The arena: a word at the gate before the stage, the fight at it.
Result t18(StoryContext& context, DoorTransfer& door) {
    // The room is tested once, and the two door triggers are then told apart by stage.
    if (room_of(context) != 17999) return std::nullopt;
    const std::uint16_t stage = stage_of(context);
    // Door 1320 before stage 73 shows one message, whatever its result, and ends the call.
    if (door.trigger == 1320 && stage < 73) {
        story_message(context, 25479, 779);
        return true;
    }
    if (door.trigger != 1335 || stage != 73) return std::nullopt;
    story_loop_off();
    story_music(53);
    if (!story_dialogue(context, 25479, 780, 783)) return true;
    // The stage moves to 74 only after the cinema and both dialogues have finished, and just
    // before the battle starts.
    if (!story_cinema_or_stop(context, 24)) return true;
    if (!story_dialogue(context, 25479, 784, 793)) return true;
    story_step_to(context.scene.events, step_file(context, 17136), 74);
    // No arena is given, raw is off, and the map entry is 18000.
    start_story_battle(context, 1335, {.arena = std::nullopt, .raw = false, .map_entry = 18000});
    write_story_trace(std::cout, "Brakka arena ", context.battle.setup.mode);
    return true;
}

// The stronghold's last fight: the step names the enemies, the battle starts
// raw in arena 16 and its first words are shown over it.
Result t19(StoryContext& context, DoorTransfer& door) {
    if (room_of(context) != 18023 || door.trigger != 1337 || stage_of(context) != 133) return std::nullopt;
    EventState& events = context.scene.events;
    // Step 133 runs and returns the enemies before any dialogue. A window closed during the talk
    // therefore leaves the step's changes in place but does not set stage 134.
    const EncounterIds enemies = story_step_133(events, step_file(context, 17137), step_file(context, 17256),
                                                step_file(context, 18024));
    if (!story_dialogue(context, 25483, 1573, 1582)) return true;
    if (!story_cinema_or_stop(context, 39)) return true;
    if (!story_dialogue(context, 25483, 1583, 1598)) return true;
    set_stage(events, 134);
    // Records which story battle is running, before the battle itself starts.
    context.story_battle = 1337;
    start_battle_on(context, enemies, 16, true);
    // The opening battle lines are played against the battle context. Their result is ignored.
    context.play_dialogue(context, 25469, 1599, 1602, &context.battle);
    return true;
}

// The words before battle 1347, which the follow-up rows then start.
Result t20(StoryContext& context, DoorTransfer& door) {
    if (!odd_within(room_of(context), 18001, 18023) || door.trigger != 1347) return std::nullopt;
    // Hearing the words returns no value, so the call is not ended and later rows see the same
    // trigger. Only a failed dialogue ends it with true.
    if (!story_dialogue(context, 25483, 1520, 1527)) return true;
    return std::nullopt;
}

// t3 and t4 share a room and trigger but need different stages, so only one of them can match. t20
// sits last, so falling through it leaves no row in this table untried.
constexpr StoryRow trigger_table[] = {t1,  t2,  t3,  t4,  t5,  t6,  t7,  t8,  t9,  t10,
                                      t11, t12, t13, t14, t15, t16, t17, t18, t19, t20};

}  // namespace

// The spans point at static tables, so they stay valid for the life of the program.
std::span<const StoryRow> world_map_stage_rows() {
    return world_map_stage_table;
}

std::span<const StoryRow> trigger_rows() {
    return trigger_table;
}
