/*
 * Handles a confirm press at a placed actor. handle_interaction tests five room, actor and stage
 * cases in order and runs the first story talk that matches. Anything else goes to
 * open_field_object, which opens a shop or inn in a town, a chest in the chest id range, or a save
 * point. The talks drive the session's dialogue player, read session.dialogue.choice_answer after
 * it returns, and check session.quit before any story step runs. Chests and save points fill the
 * session's message slot, which open_field_object resets first so every result starts from the
 * default record.
 */
#include "session/interactions.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/room_classes.hpp"
#include "media/game_audio.hpp"
#include "menus/item_list.hpp"
#include "menus/shops.hpp"
#include "platform/errors.hpp"
#include "session/session.hpp"
#include "story/messages.hpp"
#include "story/scene_steps.hpp"
#include "story/story_effects.hpp"
#include "story/story_steps.hpp"

namespace {

// The money cap: a chest never lifts money past it, and at or above it the chest stays shut.
constexpr std::int32_t most_money = 999'999;
// A chest whose message is this id gives money rather than an item, with item_count as the amount.
constexpr std::uint32_t money_message = 4724;
// Shown in place of the chest's own message when open_chest refuses the item.
constexpr std::uint32_t refused_message = 4726;
constexpr std::int32_t item_message_file = 25470;

constexpr std::int32_t sound_save_point = 260;
constexpr std::int32_t sound_chest = 266;

std::int32_t stage(const Session& session) {
    return story_stage(session.events);
}

// The session's dialogue player over the field.
void dialogue(Session& session, std::int32_t file, std::int32_t first, std::int32_t last) {
    // The talks below read session.dialogue.choice_answer after this returns.
    session.story.play_dialogue(session.story, file, first, last, nullptr);
}

std::vector<std::uint8_t> event_file(Session& session, std::int32_t entry) {
    return step_file(session.story, entry);
}

// atan2 of the x and z differences from `from` to `to`.
float facing(float from_x, float from_z, float to_x, float to_z) {
    // x is the first argument, so the angle runs from +z towards +x: a target straight along +x
    // gives pi/2, one straight along +z gives 0.
    return std::atan2(to_x - from_x, to_z - from_z);
}

// Room 17611 at stage 142: the innkeeper asks about the night.
void night_at_the_inn(Session& session) {
    // Cleared to -1 first, so a dialogue left without an answer reads as no choice rather than a
    // stale 0.
    session.dialogue.choice_answer = -1;
    dialogue(session, 25589, 3952, 3953);
    if (session.quit) return;
    const std::int32_t answer = session.dialogue.choice_answer;
    // The step runs with whatever answer came back, -1 included; only answer 0 goes on to the inn.
    story_step_142(session.events, event_file(session, 17164), 0, answer);
    if (answer != 0) return;
    // The inn writes into a fresh default record, not into what the dialogue left behind.
    reset_event_record(session.message);
    open_inn(session.shop, session.archive, session.message, 2);
}

// Room 17763 at stage 125: the child who knows about the ravine.
void ravine_clue(Session& session, const field::InteractionPoint& point) {
    Walker& walker = session.walker;
    walker.heading = facing(walker.x, walker.z, point.position.x, point.position.z);
    session.dialogue.choice_answer = -1;
    dialogue(session, 25599, 1492, 1494);
    // Any answer but 0, or a closed window, ends the talk after its question.
    if (session.quit || session.dialogue.choice_answer != 0) return;
    dialogue(session, 25599, 1495, 1505);
    if (!session.quit) story_step_125(session.events, event_file(session, 17166), 0);
}

// Room 18651: one message, the other one once it has been read.
void read_once(Session& session) {
    std::uint16_t& read = session.events.progress.story_flag70;
    // While the flag is 0 the talk shows 4756 and then sets the flag, so every later read shows
    // 4758; a closed window leaves the flag unset.
    const std::int32_t message = read != 0 ? 4758 : 4756;
    dialogue(session, item_message_file, message, message);
    if (!session.quit) read = 1;
}

// Room 18643: the message follows story flag 2; afterwards flags 2 and 4
// are set and the room takes the flags over.
void area_flags_message(Session& session) {
    std::int32_t& flags = session.events.progress.story_flags;
    // Bit 2 of 4756 is clear, so with story flag 2 set the message is 4758, else 4756.
    const std::int32_t message = (flags & 2) | 4756;
    dialogue(session, item_message_file, message, message);
    // Flags 2 and 4 are set only when the window was not closed, but the room copies the flags
    // either way.
    if (!session.quit) flags |= 6;
    session.room.story_flags = static_cast<std::uint32_t>(flags);
}

// Room 17549: the harbour talk. The actor turns to the player and the room
// shows the talk's variant while it lasts; both are put back afterwards.
void harbour_talk(Session& session, const field::InteractionPoint& point, std::size_t index) {
    field::Room& room = session.room;
    // Kept so the room's own variant comes back after the talk.
    const std::int32_t variant = room.variant;
    // index equals the size when the point is not one of the placements; the actor is then neither
    // turned nor restored.
    if (index < room.placements.size()) {
        room.placements[index].yaw =
            facing(point.position.x, point.position.z, session.walker.x, session.walker.z);
    }
    room.variant = 420;
    // The story's cinema is dropped after each variant change, here and at the end.
    drop_cinema(session.story);

    // Stage 52 plays its own lines and grants the credits; stage 41 and stages 53 to 89 take the
    // question path.
    if (stage(session) == 52) {
        dialogue(session, 25583, 516, 521);
        if (!session.quit) grant_event_credits(session.events, event_file(session, 17163));
    } else {
        session.dialogue.choice_answer = -1;
        dialogue(session, 25583, 420, 420);
        if (!session.quit) {
            // A -1 answer, left when nothing was chosen, gets the same reply as any other nonzero
            // answer.
            if (session.dialogue.choice_answer != 0) {
                dialogue(session, 25583, 425, 425);
            } else {
                dialogue(session, 25583, 421, 424);
            }
        }
        // The answer moves the story only at stage 41, the one stage whose
        // step it is; at later stages the talk is only shown.
        if (!session.quit && stage(session) == 41)
            story_step_41(session.events, event_file(session, 17163), session.dialogue.choice_answer);
    }

    // Puts back the copy taken before any staging, undoing the turn and any move the dialogue
    // made.
    if (index < room.placements.size()) room.placements[index] = point;
    room.variant = variant;
    drop_cinema(session.story);
}

EventRecord& field_message(Session& session, const char* speaker) {
    EventRecord& message = reset_event_record(session.message);
    message.text = speaker;
    return message;
}

void save_point(Session& session) {
    EventRecord& message = field_message(session, "Save Point");
    play_sound(sound_save_point);
    session.save_point_prompt = true;
    message.pages = {"Save your game?", "Confirm to save. Cancel to go back."};
}

void show_chest_opening(Session& session, const field::InteractionPoint& point) {
    session.frame.object_anim_id = static_cast<std::int32_t>(point.id);
    session.frame.object_anim_time = 0;
    play_sound(sound_chest);
}

void chest(Session& session, const field::InteractionPoint& point) {
    InventoryBlock& inventory = session.frame.inventory;
    EventRecord& message = field_message(session, "Treasure Chest");
    // A chest whose flag is set was opened before and stays empty.
    if (has_flag(inventory, point.id)) {
        message.pages = {"The chest is empty."};
        return;
    }
    // A nonzero item_extra indexes a key item in the inventory counts: without one held the chest
    // is locked, and an index past the counts raises the subscript error.
    if (point.item_extra != 0) {
        if (point.item_extra >= inventory.counts.size()) platform::throw_array_subscript();
        if (inventory.counts[point.item_extra] == 0) {
            message.pages = {"The chest is locked."};
            return;
        }
    }

    std::int32_t& money = session.events.progress.money;
    if (point.message == money_message) {
        // At or above the cap nothing is given and the flag stays unset, so the chest can be
        // opened once money has been spent.
        if (money >= most_money) {
            message.pages = {"Credit limit reached."};
            return;
        }
        // The amount is cut to the room left under the cap: with 999,000 held and 5,000 in the
        // chest, 999 is given.
        const std::uint32_t amount = static_cast<std::uint32_t>(
            std::min<std::int64_t>(point.item_count, std::int64_t{most_money} - money));
        session.message = item_receipt_message(session.events, money_message, "", amount);
        grant_money(session.events.progress, amount);
        set_flag(inventory, point.id);
        show_chest_opening(session, point);
        return;
    }

    // When open_chest refuses the item, the refused message is shown and no opening animation
    // plays.
    std::uint32_t shown = refused_message;
    if (open_chest(inventory, point.id, point.item, point.item_count)) {
        show_chest_opening(session, point);
        // The camp menu's item list is rebuilt so it holds the new item.
        sync_inventory_list(camp_menu(session));
        shown = point.message;
    }
    session.message =
        item_receipt_message(session.events, static_cast<std::int32_t>(shown), point.name, point.item_count);
}

void open_field_object(Session& session, const field::InteractionPoint& point) {
    reset_event_record(session.message);
    const std::uint32_t room = session.room.room_id;
    if (is_town_room(room)) {
        // Greeting 202 goes only to actor 12 of room 17939 at stage 20; every other shop gets 0.
        const bool greeting_202 = point.id == 12 && room == 17939 && stage(session) == 20;
        open_shop(session.shop, session.archive, session.mods, point, static_cast<int>(room),
                  camp_menu(session), session.message, greeting_202 ? 202 : 0);
        return;
    }
    // Both chest ids are inclusive; every other actor outside a town is a save point.
    if (point.id >= first_chest_id && point.id <= last_chest_id) {
        chest(session, point);
    } else {
        save_point(session);
    }
}

}  // namespace

void handle_interaction(Session& session, const field::InteractionPoint& point) {
    // The point may be one of the room's actors, which a dialogue's staging
    // can move: keep a copy and the actor's place among them.
    const field::InteractionPoint p = point;
    // Finds the actor's index by address; when `point` is not an element of placements the index
    // stays at the size.
    const auto& placements = session.room.placements;
    std::size_t index = placements.size();
    for (std::size_t i = 0; i < placements.size(); ++i) {
        if (&placements[i] == &point) index = i;
    }

    const std::uint32_t room = session.room.room_id;
    const std::int32_t story = stage(session);
    // The cases are tested in order and the first match runs; anything unmatched falls through to
    // open_field_object.
    if (room == 17611 && p.id == 112 && story == 142) {
        night_at_the_inn(session);
    } else if (room == 17763 && p.id == 184 && story == 125 && session.events.vars[22] != 1) {
        // The ravine talk is skipped once event variable 22 equals 1.
        ravine_clue(session, p);
    } else if (room == 18651 && p.id == 1230) {
        read_once(session);
    } else if (room == 18643 && p.id == 1229) {
        area_flags_message(session);
    } else if (room == 17549 && p.id == 97 &&
               (story == 41 || (story >= 52 && story <= 89 && session.events.progress.story_var39 == 0))) {
        // Reached at stage 41 always, and at stages 52 to 89 only while story_var39 is 0.
        harbour_talk(session, p, index);
    } else {
        open_field_object(session, p);
    }
}
