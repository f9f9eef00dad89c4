#pragma once

#include <SDL.h>

#include <cstdint>
#include <iosfwd>
#include <string_view>
#include <vector>

#include "battle/battle_scene.hpp"
#include "field/room.hpp"
#include "platform/math.hpp"
#include "render/battle_hud.hpp"
#include "render/field_camera.hpp"
#include "render/field_posing.hpp"
#include "world/event_record.hpp"

struct FrameRenderer;

// What a battle frame works out once and every later step reads: the battle
// shown, the action being played back, who stands where, and how far a unit
// in close combat has run.
struct BattleView {
    const BattleScene* scene = nullptr;  // null: a battle-kind page without a battle
    bool arena = false;                  // the set-up names an arena (mode not 0)
    const BattleAction* action = nullptr;
    bool close = false;        // the action is a counter or a melee blow
    std::int32_t member = 0;   // the acting party member, 0 to 2
    std::int32_t focused = 0;  // the enemy slot at `enemy` (arena battles)
    platform::Vector3 party;   // P
    platform::Vector3 enemy;   // E
    float approach = 0;        // how far along the run the mover is, 0 to 1
    float return_progress = -1;
};

// The battle an event shows: its input battle, else the battle it is shown
// over; null for no event or neither.
BattleScene* battle_shown(const EventRecord* event);

// The renderer's arena room, loaded on the first battle frame that finds none
// (for the battle's own arena, or arena 42 for a single foe or no battle) and
// kept until the battle's end releases it. Each load counts, and the count is
// the room's variant, so a graphics-card renderer takes it as a new room. A
// failed load keeps no room and propagates.
const field::Room& battle_arena(FrameRenderer& renderer, const BattleScene* shown);

// The frame's working values. A focused enemy slot outside 0 to 4 raises
// "invalid array<T, N> subscript", a timeline index outside the timeline
// during playback "invalid vector subscript".
BattleView battle_view(const field::Room& arena, const BattleScene* shown);

// Every Vectorframe the battle places: the enemies of an arena battle first,
// then the leader, the single foe, Drusk and the guest, each turned, clipped
// at its time (units at rest run the idle clip at `idle_time`) and weighted
// back toward rest. With `reference` each party unit not at rest writes its
// "REF" line of the keys it shows.
std::vector<BattleUnitPose> place_battle_units(const field::Room& arena, const BattleView& view,
                                               float idle_time, std::ostream* reference);

// The arena room's own camera.
FieldCamera arena_camera(const field::Room& arena);

// The battle's cameras over `camera`: the arena preset of an arena battle,
// the shot following the action of a single foe, or the camera tool's shot
// while it is engaged.
void apply_battle_camera(FieldCamera& camera, const FrameRenderer& renderer, const field::Room& arena,
                         const BattleView& view);

// While the renderer's reference flag is set, a single-foe frame with an
// action writes the "REF shot" line of its camera and positions, flushes, and
// clears the flag.
void write_shot_reference(std::ostream& out, FrameRenderer& renderer, const FieldCamera& camera,
                          const BattleView& view);

// Adds the arena's top-to-bottom tint over the field picture, on SDL's
// software renderer through `scratch`. Raises SDL's error text.
void draw_battle_tint(SDL_Renderer* sdl, platform::CanvasScratch& scratch, const field::Room& arena);

// The leader's slot as the panel shows it now: the turn's result once the
// turn is over, else the set-up's, with the playback so far replayed and the
// HP of the current hit counting down one step a frame. Without a battle the
// event's own slot.
field::UnitStatus shown_leader_status(const BattleView& view, const EventRecord& event);

// The renderer's battle HUD, loaded on first use; errors of the loader pass
// through and leave none.
BattleHudTextures& loaded_battle_hud(FrameRenderer& renderer, SDL_Renderer* sdl);

// The battle HUD (loaded on first use) and, unless the battle is won, the
// party's panels: the leader's, Drusk's and the guest's in an arena battle
// that has them. Raises SDL's error text and the HUD's own errors.
void draw_battle_party(FrameRenderer& renderer, SDL_Renderer* sdl, const BattleView& view,
                       const EventRecord& event, std::string_view player_name);
