#pragma once

#include <SDL.h>

#include <string_view>

#include "battle/battle_scene.hpp"
#include "platform/math.hpp"
#include "render/battle_hud.hpp"
#include "render/field_camera.hpp"

// Where a point of the battle lands on the console screen, `lift` units above
// it, in single precision. x is held to [-40, 552] and y to [94, 379], so a
// point behind the camera sits at the screen's edge; a coordinate that is not
// a number (a camera with near 0 looking at its own eye divides 0 by 0) takes
// the lower bound.
SDL_FPoint project_battle_point(const FieldCamera& camera, const platform::Vector3& point, float lift);

// The band across the top of the battle screen with one line of text, centred
// or from the left. A speaker tag ("<CL=", a code, '>' and the tag) is shown
// right-aligned in yellow and the text is cut where it starts. Raises SDL's
// error text.
void draw_message_band(const BattleHudTextures& hud, SDL_Texture* glyphs, std::string_view text,
                       bool centred);

// The battle overlay of one frame: the victory screen once the battle is won;
// otherwise the choosing pilot's name, the focused enemy's box and what the
// phase shows (help line and command ring, weapon list, target cursor, the
// played action's wording and flying amount, the turn's end, item, kit-target,
// technique and technique-target lists). `pilot_point` and `enemy_point` are
// the acting pilot's and the focused enemy's anchors in the arena.
//
// A pilot or enemy slot outside its table raises "invalid array<T, N>
// subscript"; the played action past the timeline, a module read past its end
// or a technique past the pilot's list "invalid vector subscript"; an empty
// texture slot "Missing battle HUD texture"; SDL's error text passes through.
void draw_battle_overlay(const BattleHudTextures& hud, SDL_Texture* glyphs, std::string_view leader_name,
                         const BattleScene& scene, const FieldCamera& camera,
                         const platform::Vector3& pilot_point, const platform::Vector3& enemy_point);
