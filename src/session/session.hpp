#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "battle/battle_scene.hpp"
#include "data/dev_selection.hpp"
#include "field/battle_setup.hpp"
#include "field/room.hpp"
#include "menus/save_files.hpp"
#include "menus/save_screen.hpp"
#include "menus/shops.hpp"
#include "platform/clock.hpp"
#include "render/frame_renderer.hpp"
#include "session/self_test_hooks.hpp"
#include "settings/key_mapping.hpp"
#include "story/dialogue_context.hpp"
#include "story/event_state.hpp"
#include "story/scene_context.hpp"
#include "story/story_context.hpp"
#include "world/event_record.hpp"
#include "world/session_records.hpp"
#include "world/session_scope.hpp"
#include "world/walker.hpp"

// What a session is started with: the title's arguments, the developer run,
// the story stage the start table chose and the loop services every blocking
// call of the session takes (the renderer's, the scenes' and the play loop's).
struct SessionStart {
    SDL_Renderer* renderer = nullptr;
    std::filesystem::path archive;
    std::filesystem::path mods;
    std::string player_name;
    SDL_Texture* glyphs = nullptr;  // the bitmap text's glyph sheet
    bool self_test = false;
    SelfTestHooks self_test_hooks{};     // what a self-test session runs
    std::optional<ResumeRecord> record;  // none for a new game and for developer runs
    DevSelection dev{};
    std::int32_t stage = 0;  // the start stage; a developer run's progress starts there
    platform::LoopServices services{.poll = poll_mapped_event};
    std::uint32_t raster_threads = default_raster_threads();  // the frame renderer's CPU field threads
};

// One game, from New Game or Load back to the title. Members are declared in
// the order the session builds its objects, so that destroying the record
// tears them down in reverse: the contexts and event file first, then the
// battle, save screen, message, shop, frame renderer (with its camp menu),
// event state, walker and room. The camp menu and the contexts point into the
// record, so it never moves.
//
// Some of the session's values live inside the contexts that carry them to
// the story: the current trigger, the notice, the story battle values, the
// prison countdown, the market lift selector and the encounter roll are in
// `values`; the shots and full-intro flags and the subtitle counter in
// `scene`; the scripted answer (`self_test_answer`), the last answer
// (`choice_answer`) and event file 17133 (`event_data`) in `dialogue`.
struct Session {
    // Builds the rest of the session around a loaded room and a walker built
    // in it: the event state, the frame renderer and the party's progress,
    // the camp menu, the field values, the battle state, event file 17133 with
    // the world-map leash radius, and the contexts the story works through.
    // Loading and event data errors propagate; whatever was built by then is
    // destroyed in reverse order.
    Session(SessionStart start, const SaveStorage& storage, field::Room start_room, Walker start_walker);
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The start arguments.
    SDL_Renderer* renderer;
    std::filesystem::path archive;
    std::filesystem::path mods;
    std::string player_name;  // the camp menu points at it
    SDL_Texture* glyphs;
    bool self_test;
    SelfTestHooks self_test_hooks;
    const SaveStorage& storage;  // where the save screen writes
    std::optional<ResumeRecord> record;
    DevSelection dev;
    std::int32_t start_stage;
    platform::LoopServices services;

    // The objects, in the order they are built.
    field::Room room;
    Walker walker;
    EventState events;
    FrameRenderer frame;  // owns the camp menu and the live inventory

  private:
    // Gives the renderer the paths and camera-follow flag, the party its
    // progress and inventory, and builds the camp menu, before the field
    // values come.
    struct PartyReady {};
    PartyReady party_ready_;
    PartyReady prepare_party();

  public:
    ShopState shop;
    std::optional<EventRecord> message;  // the on-screen message over the field
    SaveScreen save_screen;
    bool quit = false;  // a blocking scene saw the window close

    // The key handler's and the battle start's values.
    bool save_point_prompt = false;
    bool overworld_return_pending = false;
    bool formation_from_battle = false;  // the party-slot page is open over the battle
    // The enemies of the battle last started; 0xFFFF for an empty slot.
    std::array<std::uint32_t, 5> last_formation{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    std::int32_t field_music = 0;   // what played before the battle
    std::int32_t battle_music = 0;  // the battle's track
    std::int32_t result_music = 0;  // 0, or the victory or defeat track switched to
    std::uint32_t battle_seed = 0;  // kept for a retry of the same battle

    // The story's values: current trigger, notice, story battle values,
    // prison countdown, market lift selector and the encounter roll.
    StoryValues values;

    BattleScene battle;
    field::BattleSetup battle_setup;
    std::vector<std::uint8_t> battle_table;  // archive entry 2, read by the first battle start

    float leash_radius = 0;  // the world map's walk-away radius, from event file 17133

    // The window's relative mouse mode, kept by whoever runs the session so
    // that it is switched off after the session is gone; null when nothing
    // keeps it.
    RelativeMouse* mouse = nullptr;

    // The contexts the story, the dialogues and the key handler work through.
    SceneContext scene;
    DialogueContext dialogue;
    StoryContext story;
};

// The camp menu the session built (the frame renderer owns it).
inline CampMenu& camp_menu(Session& session) {
    return *session.frame.camp_menu;
}
