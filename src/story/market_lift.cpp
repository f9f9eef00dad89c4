/*
 * Runs one market lift ride. The trigger gives a lift number, and the floor table from entry 2 and
 * the market events give that lift's floors. Offered floors become a menu, and the player picks
 * one with the keyboard, or self-test mode picks a preset floor. The chosen floor selects a route
 * from the lift's own route file, the route's room is loaded, and a first arrival in the market
 * hall at stage 104 plays the briefing before the trigger is refreshed. Closing the window at any
 * wait point ends the ride without further changes.
 */
#include "story/market_lift.hpp"

#include <SDL.h>

#include <fmt/core.h>

#include <iostream>
#include <optional>
#include <stdexcept>
#include <vector>

#include "media/game_audio.hpp"
#include "render/draw_frame.hpp"
#include "render/frame_renderer.hpp"
#include "story/event_state.hpp"
#include "story/scene_steps.hpp"
#include "story/story_context.hpp"
#include "story/story_steps.hpp"

namespace {

constexpr std::int32_t first_lift_trigger = 2894;
constexpr std::int32_t floor_table_entry = 2;
constexpr std::int32_t market_events = 17167;
constexpr std::int32_t first_route_file = 17795;
// A floor-table value of -9999 leaves that floor out of the menu.
constexpr std::int32_t not_offered = -9999;
constexpr std::int32_t cancel_floor = 0;
constexpr std::int32_t menu_message = 3400;
constexpr std::int32_t cursor_sound = 261;
constexpr std::int32_t ride_sound = 316;
constexpr std::uint64_t idle_wait_ns = 16'000'000;
constexpr std::uint32_t market_hall = 17793;
constexpr std::uint16_t briefing_stage = 104;

// What the player did at the menu: a floor value, or nothing when the window
// closed.
std::optional<std::int32_t> choose_floor(StoryContext& context, std::int32_t trigger,
                                         const std::array<std::int32_t, 5>& floors, EventRecord& menu) {
    SceneContext& scene = context.scene;
    const std::uint64_t choices = menu.choice_pages.size();
    // The selected menu position is mapped to a floor-table index through `choice_pages`, then to
    // its floor value.
    const auto chosen = [&] { return floors[menu.choice_pages[menu.selected]]; };
    if (scene.self_test) {
        std::uint64_t k = menu.selected;
        while (k < choices && floors[menu.choice_pages[k]] != context.lift_floor) ++k;
        if (k == choices) throw std::runtime_error("Disabled lift floor");
        menu.selected = k;
        if (scene.screenshots && trigger == first_lift_trigger && context.lift_floor == 2)
            scene.frame.pending_screenshot = "lift-b1.bmp";
    }
    for (;;) {
        draw_frame(scene.frame, scene.renderer, scene.room, scene.walker, scene.player_name, 1.0f / 60.0f,
                   nullptr, &menu, 0, nullptr, 0);
        // In self-test, one frame is drawn, then the preset floor is returned.
        if (scene.self_test) return chosen();
        SDL_Event event;
        bool any = false;
        while (scene.services.poll(event)) {
            any = true;
            if (event.type == SDL_QUIT) {
                scene.quit = true;
                return std::nullopt;
            }
            // Key repeats are ignored, so holding a key moves the selection only once.
            if (event.type != SDL_KEYDOWN || event.key.repeat != 0) continue;
            const SDL_Keycode key = event.key.keysym.sym;
            if (key == SDLK_ESCAPE || key == SDLK_z) return cancel_floor;
            // With no floor offered, taking the choice is cancelling.
            if (key == SDLK_RETURN || key == SDLK_SPACE || key == SDLK_x)
                return choices == 0 ? cancel_floor : chosen();
            const bool up = key == SDLK_UP || key == SDLK_w;
            const bool down = key == SDLK_DOWN || key == SDLK_s;
            if ((up || down) && choices != 0) {
                // Adding choices-1 steps back with wrap-around. For example, with 3 choices, up
                // from 0 gives (0+2)%3 = 2.
                menu.selected = (menu.selected + (up ? choices - 1 : 1)) % choices;
                play_sound(cursor_sound);
            }
        }
        // With no input, the loop waits 16 ms before drawing again.
        if (!any) scene.services.delay(idle_wait_ns);
    }
}

// The market hall's first visit: the whole crew and the fixer, the talk,
// and the hall again as the story goes on. False when the window closed.
bool market_briefing(StoryContext& context, const std::vector<std::uint8_t>& events) {
    clear_actors(context);
    story_player_at(context, 4753);
    story_actor(context, 2, 4754, 19787, 20802);
    story_actor(context, 3, 4755, 19788, 20886);
    story_actor(context, 4, 4756, 19789, 20970);
    story_actor(context, 5, 4757, 19790, 21054);
    story_actor(context, 11, 11, 19796, 21558);
    story_actor(context, 18, 4762, 19802, 22062);
    story_actor(context, 20, 4761, 19804, 22230);
    story_actor(context, 45, 4760, 19827, 24162);
    story_music(62);
    // A false result means the window closed, so the room is not reloaded.
    if (!story_dialogue(context, 25603, 1148, 1178)) return false;
    story_music_off();
    story_step_104(context.scene.events, events);
    // Reloads the hall with 105 in the argument where a ride passes the current stage.
    load_story_room(context, market_hall, 2896, true, 0, 0, 105, false);
    rebuild_walker(context);
    story_player_at(context, 4758);
    variant_reset(context);
    drop_cinema(context);
    return true;
}

}  // namespace

std::int32_t market_lift_number(std::int32_t trigger) {
    constexpr std::array<std::int32_t, 4> lifts{3401, 3402, 3403, 3400};
    // Triggers 2894 to 2897 map in order to lifts 3401, 3402, 3403 and 3400; for example, 2896
    // gives 3403.
    const std::int32_t k = trigger - first_lift_trigger;
    if (k < 0 || k >= static_cast<std::int32_t>(lifts.size()))
        throw std::invalid_argument(fmt::format("No market lift at trigger {}", trigger));
    return lifts[static_cast<std::size_t>(k)];
}

EventRecord lift_menu(const std::array<std::int32_t, 5>& floors) {
    EventRecord menu;
    menu.message_id = menu_message;
    menu.pages = {"R", "2F", "1F", "B1F", "Cancel"};
    // `choice_pages` holds floor-table indices, which double as page indices. For example, if only
    // entry 1 is -9999, the choices are pages 0, 2, 3 and 4.
    for (std::size_t i = 0; i < floors.size(); ++i)
        if (floors[i] != not_offered) menu.choice_pages.push_back(i);
    menu.selected = 0;
    return menu;
}

void ride_market_lift(StoryContext& context, std::int32_t trigger) {
    SceneContext& scene = context.scene;
    const std::int32_t lift = market_lift_number(trigger);
    const std::vector<std::uint8_t> events = step_file(context, market_events);
    const std::array<std::int32_t, 5> floors =
        lift_floor_table(step_file(context, floor_table_entry), events, lift);
    EventRecord menu = lift_menu(floors);

    const std::optional<std::int32_t> floor = choose_floor(context, trigger, floors, menu);
    // Closing the window returns with the room unchanged.
    if (!floor) return;

    const LiftRoute route =
        find_lift_route(step_file(context, first_route_file + 2 * (trigger - first_lift_trigger)), *floor);
    write_story_trace(std::cout, "Market lift ", trigger, *floor, route.room, route.marker);
    play_sound(ride_sound);

    load_story_room(context, static_cast<std::uint32_t>(route.room), static_cast<std::uint32_t>(route.marker),
                    true, 0, 0, scene.events.progress.stage, false);
    rebuild_walker(context);
    drop_cinema(context);
    if (scene.room.room_id == market_hall && scene.events.progress.stage == briefing_stage) {
        // If the briefing's dialogue ends with the window closed, the trigger is not refreshed.
        if (!market_briefing(context, events)) return;
    }
    refresh_trigger(context);
}
