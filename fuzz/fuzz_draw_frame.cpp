#include <SDL.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "battle/battle_scene.hpp"
#include "fuzz_input.hpp"
#include "fuzz_seeds.hpp"
#include "platform/canvas.hpp"
#include "platform/debug_text.hpp"
#include "render/battle_view.hpp"
#include "render/draw_frame.hpp"
#include "render/frame_renderer.hpp"
#include "render/staged_dialogue.hpp"
#include "support/battle_hud_fixture.hpp"
#include "support/frame_fixture.hpp"
#include "support/temp_dir.hpp"
#include "support/test_disc.hpp"
#include "world/event_record.hpp"
#include "world/walker.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The frames are drawn over the test disc, so that the scenes and the arena
// a record asks for can be built; the words that pick a scene's files take
// values the disc holds, every other field is free. The battle HUD is made
// once and stays with the renderer: drawing only reads it.
struct World {
    test_support::TempDir disc;
    test_support::FrameFixture fixture;

    World() : fixture(54, 96, 54) {
        test_support::test_disc().write(disc.path());
        fixture.renderer->archive_path = disc.path() / "AFSLIST0.AFS";
        fixture.renderer->battle_hud =
            std::make_unique<BattleHudTextures>(test_support::battle_hud_fixture(fixture.sdl()));
        // The debug font's texture cache is made now, so that it outlives
        // the renderer, which releases its entry when it goes at exit.
        platform::render_debug_text(fixture.sdl(), 0, 0, " ");
    }
};

World& world() {
    static World w;
    return w;
}

// Each input is a battle of its own, on the arena of its own set-up. The
// renderer loads an arena from the disc the first time a set-up asks for it,
// which takes far longer than drawing a frame; the arena is then kept here by
// what the arena loader reads of the set-up (an empty key: the arena drawn
// without one) and lent to the renderer for every later input with the same.
using ArenaShelf = std::map<std::vector<std::int32_t>, std::unique_ptr<field::Room>>;

std::vector<std::int32_t> arena_key(const BattleScene* shown) {
    if (shown == nullptr || shown->setup.mode == 0) return {};
    const field::BattleSetup& setup = shown->setup;
    std::vector<std::int32_t> key{setup.mode, setup.member2.id, setup.guest.id};
    if (setup.guest.id != 0xFFFF) key.insert(key.end(), setup.guest_models.begin(), setup.guest_models.end());
    for (std::size_t s = 0; s < setup.enemies.size(); ++s) {
        key.push_back(setup.enemy_units[s].id);
        if (setup.enemy_units[s].id == 0xFFFF) continue;
        key.insert(key.end(), setup.enemies[s].models.begin(), setup.enemies[s].models.end());
    }
    return key;
}

// The renderer's scene slots that a frame fills from the disc, and the key
// a scene of each is kept under here: the dialogue's staged key; the
// monitor's cinema number, shot and clip; a talk scene's cinema number and
// shot.
enum SceneSlot : std::size_t { dialogue_slot, monitor_slot, talk_slot_1, talk_slot_2, scene_slots };
using SceneKey = std::array<std::int32_t, 3>;
using WantedScenes = std::array<std::optional<SceneKey>, scene_slots>;

// The scene each slot shows for `event` in room `room_id`, as the renderer
// chooses it (none: the slot shows nothing).
WantedScenes wanted_scenes(std::uint32_t room_id, const EventRecord* event) {
    WantedScenes out;
    if (event == nullptr) return out;
    out[dialogue_slot] = staged_dialogue_key(room_id, *event);
    const std::array<std::int32_t, 16>& words = event->presentation;
    if (!out[dialogue_slot] && !event->is_battle && (words[2] == 0 || words[2] == 1)) {
        const bool cockpit = words[0] != 0;
        out[monitor_slot] = SceneKey{cockpit ? 9 : 11, words[static_cast<std::size_t>(14 + words[2])],
                                     cockpit ? words[4] : words[1]};
    }
    const std::int32_t id = event->message_id;
    if (id == 31 || (id >= 47 && id <= 54)) {
        out[talk_slot_1] = SceneKey{id == 31 ? 12 : 9, words[14], 0};
        if (id != 31) out[talk_slot_2] = SceneKey{11, words[15], 0};
    }
    return out;
}

std::unique_ptr<field::Cinema>& scene_in(FrameRenderer& renderer, std::size_t slot) {
    switch (slot) {
        case dialogue_slot:
            return renderer.dialogue_scene;
        case monitor_slot:
            return renderer.monitor_scene;
        case talk_slot_1:
            return renderer.talk_scene_1;
        default:
            return renderer.talk_scene_2;
    }
}

// The renderer's record of a slot as it is right after it built the scene
// of `key` there; `mark` sets it, `marked` tells whether it is so.
void mark(FrameRenderer& renderer, std::size_t slot, const SceneKey& key) {
    switch (slot) {
        case dialogue_slot:
            renderer.dialogue_scene_key = key;
            renderer.dialogue_scene_time = 0;
            break;
        case monitor_slot:
            renderer.monitor_scene_key = {key[2], key[1]};
            renderer.monitor_scene_time = 0;
            break;
        default:
            renderer.talk_scene_ids[slot - talk_slot_1] = key[1];
    }
}

bool marked(const FrameRenderer& renderer, std::size_t slot, const SceneKey& key) {
    switch (slot) {
        case dialogue_slot:
            return renderer.dialogue_scene_key == key;
        case monitor_slot:
            return renderer.monitor_scene_key == std::array<std::int32_t, 2>{key[2], key[1]};
        default:
            return renderer.talk_scene_ids[slot - talk_slot_1] == key[1];
    }
}

// A staged scene is built from the disc the first time a slot asks for it,
// which takes far longer than the frame (most of it decoding the game's
// module); a slot holds only one, and inputs ask for one scene and another
// in turn. Each scene built is kept here by its key. Before an input, a slot
// keeps its scene, with its clock, where the renderer's record of it already
// names the scene wanted (the renderer would keep it too); otherwise it gives
// its scene back and is lent the one wanted, marked as just built, or left
// empty for the renderer to build.
struct SceneShelf {
    std::array<std::map<SceneKey, std::unique_ptr<field::Cinema>>, scene_slots> kept;
    std::array<std::optional<SceneKey>, scene_slots> held;   // what each slot holds
    std::array<const field::Cinema*, scene_slots> before{};  // each slot's scene as the input starts
};

void lend_scenes(SceneShelf& shelf, FrameRenderer& renderer, const WantedScenes& wanted) {
    for (std::size_t slot = 0; slot < scene_slots; ++slot) {
        std::unique_ptr<field::Cinema>& scene = scene_in(renderer, slot);
        std::optional<SceneKey>& held = shelf.held[slot];
        shelf.before[slot] = scene.get();
        if (scene && held && wanted[slot] && marked(renderer, slot, *wanted[slot])) continue;
        if (scene && held) shelf.kept[slot][*held] = std::move(scene);
        scene.reset();
        held.reset();
        shelf.before[slot] = nullptr;
        if (!wanted[slot]) continue;
        const auto kept = shelf.kept[slot].find(*wanted[slot]);
        if (kept == shelf.kept[slot].end()) continue;
        scene = std::move(kept->second);
        shelf.kept[slot].erase(kept);
        mark(renderer, slot, *wanted[slot]);
        held = wanted[slot];
        shelf.before[slot] = scene.get();
    }
}

// After the frame: a slot holds what it held, or the scene the renderer
// built there for the input, or nothing. A scene the renderer built for
// another key than the one foreseen is not kept.
void note_scenes(SceneShelf& shelf, FrameRenderer& renderer, const WantedScenes& wanted) {
    for (std::size_t slot = 0; slot < scene_slots; ++slot) {
        const field::Cinema* now = scene_in(renderer, slot).get();
        if (now == nullptr) {
            shelf.held[slot].reset();
        } else if (now != shelf.before[slot]) {
            const bool as_wanted = wanted[slot] && marked(renderer, slot, *wanted[slot]);
            shelf.held[slot] = as_wanted ? wanted[slot] : std::nullopt;
        }
    }
}

template <typename T, std::size_t N>
T pick(fuzz_input::Input& in, const std::array<T, N>& values) {
    return values[in.take<std::uint8_t>() % N];
}

// Rooms: a plain field room, a town, the minimap rooms, a dungeon, the
// Quellspire and Fort Vessin rooms of the fixed staged keys.
constexpr std::array<std::uint32_t, 8> room_ids{100, 5, 7, 2, 17985, 17953, 18175, 18039};
// Speaker kinds whose staged scenes the disc holds (0 and 6 fall to scene 16).
constexpr std::array<std::int32_t, 6> kinds{0, 1, 3, 6, 9, 39};
constexpr std::array<std::int32_t, 4> shot_indexes{-1, 0, 16, 22};
constexpr std::array<std::int32_t, 2> monitor_clips{0, 5852};
constexpr std::array<std::uint16_t, 8> items{101, 478, 550, 609, 852, 18, 0xFFFF, 7};
// A model's first word names a part the disc's directory holds.
constexpr std::array<std::uint16_t, 7> model_words{0, 1, 2, 3, 4, 5, 6};

EventRecord read_event(fuzz_input::Input& in) {
    EventRecord event;
    event.is_battle = (in.take<std::uint8_t>() & 1) != 0;
    event.message_id = in.take<std::int16_t>();
    event.value = pick(in, kinds);
    for (std::size_t w = 0; w < event.presentation.size(); ++w)
        event.presentation[w] = in.take<std::int32_t>();
    event.presentation[0] = 0;  // a town figure needs a marker of the room
    event.presentation[1] = 0;
    event.presentation[4] = pick(in, monitor_clips);
    event.presentation[5] = 0;  // no face animations on the disc
    event.presentation[6] = 0;
    event.presentation[11] = pick(in, shot_indexes);
    event.presentation[14] = pick(in, shot_indexes);
    event.presentation[15] = pick(in, shot_indexes);
    event.selected = in.take<std::uint8_t>();
    const std::size_t choices = in.take<std::uint8_t>() % 4;
    for (std::size_t c = 0; c < choices; ++c) event.choice_pages.push_back(in.take<std::uint8_t>());
    const std::size_t lines = in.take<std::uint8_t>() % 6;
    for (std::size_t l = 0; l < lines; ++l)
        event.pages.push_back(
            std::string(in.take<std::uint8_t>() % 40, static_cast<char>(in.take<std::uint8_t>())));
    event.leader_status.hp = in.take<std::int32_t>();
    return event;
}

void read_battle(fuzz_input::Input& in, BattleScene& scene) {
    scene.phase = in.take<std::uint8_t>() % 9;
    scene.pilot = in.take<std::uint8_t>() % 4;
    scene.target_cursor = in.take<std::uint8_t>() % 7;
    scene.turn = in.take<std::uint8_t>();
    scene.clock = in.take<float>();
    const std::uint8_t layout = in.take<std::uint8_t>();
    scene.setup.mode = (layout & 1) != 0 ? 42 : 0;
    scene.setup.member2.id = (layout & 2) != 0 ? 2 : 0xFFFF;
    scene.setup.guest.id = (layout & 4) != 0 ? 4 : 0xFFFF;
    scene.setup.guest_models = {pick(in, model_words), 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    scene.setup.leader.hp = in.take<std::int16_t>();
    scene.setup.member2.hp = in.take<std::int16_t>();
    scene.setup.guest.hp = in.take<std::int16_t>();
    for (std::size_t s = 0; s < scene.setup.enemy_units.size(); ++s) {
        scene.setup.enemy_units[s].id = (layout & (8 << s)) != 0 ? static_cast<std::uint16_t>(s + 1) : 0xFFFF;
        scene.setup.enemy_units[s].hp = in.take<std::int16_t>();
        scene.setup.enemies[s].models = {pick(in, model_words), 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    }
    const std::size_t count = in.take<std::uint8_t>() % 5;
    for (std::size_t a = 0; a < count; ++a) {
        BattleAction action;
        action.actor = in.take<std::uint8_t>() % 11;
        action.target = in.take<std::uint8_t>() % 11;
        action.kind = in.take<std::uint8_t>();
        action.level = in.take<std::uint8_t>();
        action.item = pick(in, items);
        action.amount = in.take<std::int32_t>();
        action.target_hp = in.take<std::int16_t>();
        const std::uint8_t flags = in.take<std::uint8_t>();
        action.counter = flags & 1;
        action.close_combat = (flags >> 1) & 1;
        scene.turn_result.actions.push_back(action);
    }
    scene.action_index = in.take<std::uint8_t>() % 5;
}

bool expected_error(const std::exception& e) {
    const std::string_view message = e.what();
    return message == "Invalid cockpit monitor position" || message == "Missing dock actor" ||
           message == "invalid array<T, N> subscript" || message == "invalid vector subscript" ||
           message == "invalid map<K, T> key";
}

Bytes seed(std::uint8_t flags, std::uint8_t room, std::int16_t message, std::uint8_t kind, std::int32_t word2,
           std::uint8_t battle_layout) {
    Bytes out{flags, room, 30};
    const auto put = [&out](const auto& value) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(&value);
        out.insert(out.end(), bytes, bytes + sizeof(value));
    };
    out.push_back(flags & 2 ? 1 : 0);
    put(message);
    out.push_back(kind);
    for (std::int32_t w = 0; w < 16; ++w) put(w == 2 ? word2 : std::int32_t{0});
    out.insert(out.end(), {0, 0, 0, 0, 0, 0, 1, 3, 'A', 0, 0, 0, 0});
    // The battle: phase 3, one ranged action.
    out.insert(out.end(), {3, 0, 2, 0});
    put(0.5f);
    out.push_back(battle_layout);
    out.insert(out.end(), 1 + 6 + 5 * 3, 0);
    out.push_back(1);
    out.insert(out.end(), {0, 8, 1, 3, 0});
    put(std::int32_t{-20});
    put(std::int16_t{100});
    out.push_back(0);
    out.push_back(0);
    return out;
}

fuzz_seeds::Seeds make_seeds() {
    return {
        seed(0, 0, 0, 0, -1, 0),                   // a field frame
        seed(1, 0, 640, 0, -1, 0),                 // a staged page
        seed(1, 0, 700, 0, 0, 0),                  // the cockpit monitor
        seed(1, 0, 51, 0, -1, 0),                  // the split view
        seed(1 | 2 | 4, 0, -2, 0, -1, 0),          // a battle request
        seed(1 | 2 | 4, 0, -2, 0, -1, 1 | 2 | 8),  // an arena battle
    };
}

}  // namespace

OSTRANE_FUZZ_SEEDS(make_seeds)

// A flags byte (1 an event, 4 and 8 its input or host battle, 16 a notice),
// the room, the frame time in 1/2550 s, the event's fields, the battle's.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    World& w = world();
    fuzz_input::Input in{data, size};
    const std::uint8_t flags = in.take<std::uint8_t>();
    field::Room room;
    room.room_id = pick(in, room_ids);
    room.fov = 60;
    const float dt = static_cast<float>(in.take<std::uint8_t>()) / 2550.0f;
    EventRecord event = read_event(in);
    BattleScene scene;
    read_battle(in, scene);
    if ((flags & 4) != 0) event.battle_scene = &scene;
    if ((flags & 8) != 0) event.host_battle = &scene;

    FrameRenderer& renderer = *w.fixture.renderer;
    const EventRecord* shown_event = (flags & 1) != 0 ? &event : nullptr;
    static ArenaShelf arenas;
    const std::vector<std::int32_t> key = arena_key(battle_shown(shown_event));
    // The set-ups an input can make are many: a bounded shelf keeps the
    // memory of a long run flat.
    if (arenas.size() >= 256 && !arenas.contains(key)) arenas.clear();
    std::unique_ptr<field::Room>& arena = arenas[key];
    renderer.arena_room = std::move(arena);
    static SceneShelf scenes;
    const WantedScenes wanted = wanted_scenes(room.room_id, shown_event);
    lend_scenes(scenes, renderer, wanted);
    renderer.reference_lines = 0;
    Walker walker;
    walker.room_id = static_cast<std::int32_t>(room.room_id);
    try {
        draw_frame(renderer, w.fixture.sdl(), room, walker, "Kay", dt,
                   (flags & 16) != 0 ? "Game saved." : nullptr, shown_event, in.take<std::uint8_t>(), nullptr,
                   0);
    } catch (const std::exception& e) {
        if (!expected_error(e)) {
            std::fprintf(stderr, "unexpected error: %s\n", e.what());
            std::abort();
        }
    }
    arena = std::move(renderer.arena_room);
    note_scenes(scenes, renderer, wanted);
    return 0;
}
