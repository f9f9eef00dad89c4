#pragma once

// The rasteriser's typical room drawn whole through draw_frame: as a field
// frame seen from the developer free camera, and as the arena of a battle
// frame. Header only: the test kit's library does not link the game's, and
// the programs that include this do.

#include <SDL.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "battle/battle_scene.hpp"
#include "data/dev_selection.hpp"
#include "field/room.hpp"
#include "render/field_camera.hpp"
#include "render/frame_renderer.hpp"
#include "support/arena_builder.hpp"
#include "support/battle_hud_fixture.hpp"
#include "support/room_builder.hpp"
#include "world/event_record.hpp"

namespace test_support {

// A map-explorer run whose free camera holds `camera` for the guard's life,
// so that every field frame looks at the same triangles.
struct ScopedFreeCamera {
    DevSelection saved = g_dev_selection;
    ScopedFreeCamera(FrameRenderer& renderer, const FieldCamera& camera) {
        g_dev_selection.tool = 1;
        renderer.free_camera_on = 1;
        renderer.free_camera = camera;
    }
    ~ScopedFreeCamera() { g_dev_selection = saved; }
    ScopedFreeCamera(const ScopedFreeCamera&) = delete;
    ScopedFreeCamera& operator=(const ScopedFreeCamera&) = delete;
};

// The typical room with one unanimated node per part group, so that the
// frame composition poses its figure as the typical frame does.
inline TypicalRoom posed_typical_room() {
    TypicalRoom scene = typical_room();
    field::FieldNode still;
    still.parent = -1;
    still.track = -1;
    scene.room.nodes.assign(scene.room.part_groups.size(), still);
    return scene;
}

// The typical room as a battle arena: the test kit's arena clips, shots and
// markers, and the typical view as the arena's camera.
inline field::Room typical_arena(const TypicalRoom& scene) {
    const field::Room layout = ArenaBuilder{}.build();
    field::Room arena = scene.room;
    arena.room_clips = layout.room_clips;
    arena.extra_clips = layout.extra_clips;
    arena.battle_shots = layout.battle_shots;
    arena.party_position_1 = layout.party_position_1;
    arena.arena_focus = layout.arena_focus;
    arena.first_enemy_node = layout.first_enemy_node;
    arena.camera_position = {scene.camera.eye.x, scene.camera.eye.y, scene.camera.eye.z};
    arena.camera_yaw = scene.camera.yaw;
    arena.camera_pitch = scene.camera.pitch;
    arena.camera_near = scene.camera.near;
    arena.fov = 360.0f / std::numbers::pi_v<float> * std::atan(256.0f / scene.camera.focal);
    return arena;
}

// A battle frame over the typical room: the room as the renderer's arena,
// the test kit's battle HUD, and the request of a battle whose leader has
// 480 HP and 20 TP. It stays in place, since the request points at the
// battle.
struct TypicalBattle {
    BattleScene battle;
    EventRecord request;

    TypicalBattle(FrameRenderer& renderer, SDL_Renderer* sdl, const TypicalRoom& scene) {
        renderer.arena_room = std::make_unique<field::Room>(typical_arena(scene));
        renderer.battle_hud = std::make_unique<BattleHudTextures>(battle_hud_fixture(sdl));
        battle.setup.leader = {.id = 0, .tp = 20, .hp = 480};
        request.is_battle = true;
        request.message_id = -2;
        request.battle_scene = &battle;
    }
    TypicalBattle(const TypicalBattle&) = delete;
    TypicalBattle& operator=(const TypicalBattle&) = delete;
};

}  // namespace test_support
