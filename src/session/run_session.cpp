/*
 * Builds and runs one game session. run_session takes the developer selection from the global and
 * may run the map audit and the self-test's disc check. It then hands a SessionStart to
 * open_session, which chooses the start stage and room, loads the room with its story state and
 * restores the walker. play_session plays what comes before the first frame: one cinema for tool
 * 3, or the intro for a new game, the start music and a resumed game's scenes. It then passes to
 * the self-test hooks, a developer battle or camera viewer, the developer probe, or the play loop.
 */
#include "session/run_session.hpp"

#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <utility>

#include "data/archive.hpp"
#include "data/room_classes.hpp"
#include "field/field_scene.hpp"
#include "media/game_audio.hpp"
#include "render/draw_frame.hpp"
#include "session/dev_battle.hpp"
#include "session/dev_probe.hpp"
#include "session/dev_tools.hpp"
#include "session/play_loop.hpp"
#include "session/session.hpp"
#include "story/caption_cards.hpp"
#include "story/cinema_player.hpp"
#include "story/dialogue_runner.hpp"
#include "story/story_scenes.hpp"
#include "story/story_steps.hpp"
#include "story/world_map.hpp"
#include "world/session_scope.hpp"
#include "world/walker.hpp"

namespace {

constexpr std::uint32_t world_map = 4;
constexpr std::uint32_t world_arrival = 3523;
constexpr std::int32_t first_developer_stage = 6;
constexpr std::int32_t party_developer_stage = 30;
// The battle bits a resumed pirate base room gets from stage 52 on.
constexpr std::uint32_t pirate_base_battle_bits = 128;
constexpr std::int32_t pirate_base_bits_from = 52;

// The story scenes a resumed game replays, and their files.
constexpr std::int32_t resume_dialogue_file = 25507;
constexpr std::int32_t stage26_file = 17195;
constexpr std::uint32_t courtyard_room = 18175;
constexpr std::uint16_t all_stage24_points = 31;

constexpr float first_frame_step = 1.0f / 60.0f;

bool battle_tool(const DevSelection& dev) {
    return dev.tool == 2 || dev.tool == 7;
}

std::int32_t start_track(const Session& session) {
    // 45 on the world map; elsewhere 53 before stage 4 and 22 from stage 4 on.
    if (session.room.room_id == world_map) return 45;
    return session.events.progress.stage < 4 ? 53 : 22;
}

// Caption sets 22 and 23, then the opening cinemas up to the first that does
// not run to its end. A closed window ends the intro where it is.
void play_intro(Session& session) {
    SceneContext& scene = session.scene;
    const bool first = show_caption_cards(scene, 22);
    if (session.quit) return;
    const bool second = show_caption_cards(scene, 23);
    // The cinemas run only when both caption sets ran to their end.
    if (session.quit || !first || !second) return;
    for (std::int32_t cinema = 0; cinema <= 3; ++cinema) {
        // Cinemas 0 to 3 play in order, and the first that returns false ends the intro.
        if (!play_cinema_scene(scene, cinema)) return;
    }
}

// The scenes a game saved in the middle of one plays again before the first
// frame, each tested against the stage the one before left. False when the
// window was closed in one of them.
bool replay_resumed_scenes(Session& session) {
    // progress is a reference: if the stage 18 scene left stage 26, the stage 26 dialogue and step
    // follow in the same call.
    const ProgressBlock& progress = session.events.progress;
    if (progress.stage == 84) {
        play_rescue_scene(session.story);
        if (session.quit) return false;
    }
    if (progress.stage == 18) {
        play_stage18_scene(session.story);
        if (session.quit) return false;
    }
    if (progress.stage == 26) {
        play_story_dialogue(session.dialogue, resume_dialogue_file, 262, 279, nullptr);
        if (session.quit) return false;
        const std::vector<std::uint8_t> file = read_asset(session.archive, session.mods, stage26_file).bytes;
        story_step_26(session.events, file);
    }
    // The courtyard replay needs stage 24 with stage24_points exactly 31; any other value skips
    // it.
    if (session.room.room_id == courtyard_room && progress.stage == 24 &&
        progress.stage24_points == all_stage24_points) {
        play_story_dialogue(session.dialogue, resume_dialogue_file, 259, 260, nullptr);
        if (session.quit) return false;
        start_courtyard_battle(session.story);
        if (session.quit) return false;
    }
    return true;
}

// One frame drawn before a tool or the self-test takes over.
void first_frame(Session& session, const EventRecord* event) {
    draw_frame(session.frame, session.renderer, session.room, session.walker, session.player_name,
               first_frame_step, nullptr, event, 0, nullptr, 0);
}

const EventRecord* queue_front(const Session& session) {
    return session.events.queue.empty() ? nullptr : &session.events.queue.front();
}

}  // namespace

StartPoint choose_start(const DevSelection& dev, const std::optional<ResumeRecord>& record,
                        const std::filesystem::path& archive, const std::filesystem::path& mods) {
    // Each developer tool fixes its own start; tool 0 falls out of the switch to the resume record
    // or a new game.
    switch (dev.tool) {
        case 0:
            break;
        case 1:
            return {first_developer_stage, static_cast<std::uint32_t>(dev.target), 0};
        case 6:
            // Tool 6 takes its stage from dev.option instead of the fixed stage 6.
            return {dev.option, static_cast<std::uint32_t>(dev.target), 0};
        case 2:
        case 7:
            // Party 2 starts the battle tools at stage 30, any other party at stage 6.
            if (dev.party == 2) return {party_developer_stage, world_map, world_arrival};
            return {first_developer_stage, world_map, world_arrival};
        case 3:
            return {first_developer_stage, world_map, world_arrival};
        default:
            throw std::invalid_argument("Developer tool " + std::to_string(dev.tool) +
                                        " has no game session");
    }
    // A resumed game starts in its saved map at its saved stage, with marker 0.
    if (record) return {record->progress.stage, static_cast<std::uint32_t>(record->map_id), 0};
    const field::Arrival arrival = field::opening_transfer(archive, mods);
    // A new game starts at stage 0 where the opening transfer points.
    return {0, arrival.room, arrival.marker};
}

StartRoomState start_room_state(std::uint32_t room, const DevSelection& dev,
                                const std::optional<ResumeRecord>& record, std::int32_t stage) {
    const auto at = static_cast<std::uint32_t>(stage);
    // Developer starts take only the room's story-passed state at the chosen stage, with points
    // and bits 0.
    if (dev.tool != 0) return {room_story_passed(room, at), 0, 0, at};
    if (!record) return {};
    const ProgressBlock& progress = record->progress;
    std::uint32_t bits = 0;
    // Area 18197 rooms take the saved battle bits; a pirate base room gets 128 at stage 60 and 0
    // at stage 51.
    if (is_area_18197_room(room)) {
        bits = progress.battle_bits;
    } else if (is_pirate_base_room(room) && progress.stage >= pirate_base_bits_from) {
        bits = pirate_base_battle_bits;
    }
    return {room_story_passed(room, progress.stage), progress.stage24_points, bits, progress.stage};
}

field::Room load_start_room(const std::filesystem::path& archive, const std::filesystem::path& mods,
                            const DevSelection& dev, const std::optional<ResumeRecord>& record,
                            const StartPoint& start) {
    if (start.room == world_map) {
        // A new game never starts on the world map; a resumed one loads the
        // sections around its saved position.
        const std::int32_t section =
            dev.tool == 0 && record ? field::overworld_cell(record->x, record->z) : -1;
        // Only a resumed normal game picks a section from its saved x and z; every other world-map
        // start passes -1.
        return field::load_overworld(archive, mods, section, world_arrival);
    }
    const StartRoomState state = start_room_state(start.room, dev, record, start.stage);
    field::Room room = field::load_room(archive, mods, {start.room, start.marker}, state.story_passed,
                                        state.stage24_points, state.battle_bits, state.stage, false);
    // Area 18639 rooms of a resumed normal game take the saved story flags over the loaded ones.
    if (dev.tool == 0 && record && is_area_18639_room(start.room)) {
        room.story_flags = static_cast<std::uint32_t>(record->progress.story_flags);
    }
    return room;
}

std::unique_ptr<Session> open_session(SessionStart start, const SaveStorage& storage) {
    const StartPoint point = choose_start(start.dev, start.record, start.archive, start.mods);
    // The chosen stage replaces whatever stage the caller put in start.
    start.stage = point.stage;
    field::Room room = load_start_room(start.archive, start.mods, start.dev, start.record, point);
    const bool resumed = start.dev.tool == 0 && start.record.has_value();
    // A resumed world-map game arrives at its saved position, and a position off the floor fails
    // the start.
    if (resumed && point.room == world_map) {
        room.arrival = {start.record->x, start.record->y, start.record->z};
        if (is_off_floor(room.floor, room.arrival)) return nullptr;
    }
    Walker walker(room);
    // Any record goes through restore_walker, developer run or not; a failure returns null, which
    // run_session turns into session_bad_spawn.
    if (start.record && !restore_walker(walker, *start.record)) return nullptr;
    return std::make_unique<Session>(std::move(start), storage, std::move(room), std::move(walker));
}

std::int32_t play_session(Session& session) {
    const DevSelection& dev = session.dev;
    if (dev.tool == 3) {
        // Tool 3 plays one cinema and ends the session whatever the cinema returned.
        play_cinema_scene(session.scene, dev.target);
        return session_quit;
    }
    if (dev.tool == 0 && !session.record) {
        play_intro(session);
        if (session.quit) return session_quit;
    }
    play_music(start_track(session), 127, 127, 0);
    if (session.record && !replay_resumed_scenes(session)) return session_quit;

    if (session.self_test) {
        // The self-test gets one frame, and then the run of its hooks gives the result.
        require_self_test_hooks(session.self_test_hooks);
        first_frame(session, nullptr);
        return session.self_test_hooks.run(session);
    }
    if (battle_tool(dev)) {
        start_developer_battle(session);
        // Tool 7 hands the started battle to the camera viewer; tool 2 goes on below.
        if (dev.tool == 7) return run_camera_viewer(session, std::cout);
    }
    // The battle simulator goes on as the room tools do: its first frame,
    // then the probe when it is on, else play.
    if (dev.tool != 0) {
        // The first frame shows the queue's front record when there is one.
        first_frame(session, queue_front(session));
        if (dev.probe) return run_developer_probe(session);
    }
    return run_play_loop(session);
}

std::int32_t run_session(SDL_Renderer* renderer, const std::filesystem::path& archive,
                         const std::filesystem::path& mods, const std::string& player_name,
                         SDL_Texture* glyphs, bool self_test, const SaveStorage& storage,
                         const std::optional<ResumeRecord>& record, const SelfTestHooks& self_test_hooks) {
    return run_session(renderer, archive, mods, player_name, glyphs, self_test, storage, record,
                       platform::LoopServices{.poll = poll_mapped_event}, self_test_hooks);
}

std::int32_t run_session(SDL_Renderer* renderer, const std::filesystem::path& archive,
                         const std::filesystem::path& mods, const std::string& player_name,
                         SDL_Texture* glyphs, bool self_test, const SaveStorage& storage,
                         const std::optional<ResumeRecord>& record, const platform::LoopServices& services,
                         const SelfTestHooks& self_test_hooks) {
    // Made before anything else, so that it acts after everything built
    // below has been destroyed, whichever way the session ends.
    RelativeMouse mouse{SDL_RenderGetWindow(renderer), false};
    const SessionScopeGuard scope(mouse);

    // The new game of the self-test checks every dungeon camera first: a
    // camera the disc cannot give fails the run before any scene is built.
    if (self_test) require_self_test_hooks(self_test_hooks);
    // The disc check runs only for a new game.
    if (self_test && !record) self_test_hooks.check_disc(archive, mods);
    // The global selection is copied once, and the session gets this copy.
    const DevSelection dev = g_dev_selection;
    // The map audit runs only for tool 1 with the probe on and the environment variable set,
    // before any session is built.
    if (dev.tool == 1 && dev.probe && std::getenv("OSTRANE_DEV_MAP_AUDIT") != nullptr) {
        run_map_audit(archive, mods, std::cout, std::cerr);
    }
    SessionStart start{.renderer = renderer,
                       .archive = archive,
                       .mods = mods,
                       .player_name = player_name,
                       .glyphs = glyphs,
                       .self_test = self_test,
                       .self_test_hooks = self_test_hooks,
                       .record = record,
                       .dev = dev,
                       .services = services};
    const std::unique_ptr<Session> session = open_session(std::move(start), storage);
    if (!session) return session_bad_spawn;
    // The play loop then uses this mouse rather than making its own.
    session->mouse = &mouse;
    return play_session(*session);
}
