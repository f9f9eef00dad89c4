#pragma once

#include <SDL.h>

#include <cstdint>
#include <span>
#include <string_view>

#include "field/cinema.hpp"
#include "field/room.hpp"
#include "world/event_record.hpp"
#include "world/walker.hpp"

struct FrameRenderer;

// One whole screen of the game, drawn and presented: the camp menu alone when
// it is open; otherwise the 3D field of the room, a staged or talk scene, the
// battle arena or `cinema`, posed and filmed for this frame, then the 2D
// layers (screen wipe, split panels, outlines, cockpit monitor, the cinema's
// pictures and colour cues, the battle's tint and panels or the minimap, the
// notice, captions or the message box or the battle overlay, the fade).
//
// `event` is the story record or message page shown (null: none), `cinema` a
// scene shown instead of the room (null: none). With `off_screen` set only the
// 3D field is drawn, into the renderer's field texture, and nothing is
// presented: the nested renderer draws the second view of a frame that way.
//
// Raises SDL's error text; "Invalid cockpit monitor position" for a monitor
// placed outside the 3 x 3 grid; the out-of-range texts for a monitor word, a
// focused enemy, a timeline index, a bone, track or placed object outside its
// list; and the errors of the scene and arena loaders, which leave the slot
// with its previous scene.
void draw_frame(FrameRenderer& renderer, SDL_Renderer* sdl, const field::Room& room, const Walker& walker,
                std::string_view player_name, float frame_time, const char* notice, const EventRecord* event,
                std::uint8_t fade, const field::Cinema* cinema, std::uint8_t off_screen);

// The alpha of a cinema overlay at `frame`: along each pair of neighbouring
// keys that holds the frame, linear from the first key's alpha to the
// second's (the second's when both keys share a frame); the last such pair
// wins; 0 when no pair holds it.
float overlay_alpha(std::span<const field::OverlayKey> keys, std::int32_t frame);
