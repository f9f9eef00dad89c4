#pragma once

#include <SDL.h>

#include "render/frame_renderer.hpp"
#include "world/event_record.hpp"

// A story or interaction page on screen: typed out in the framed message box,
// or as captions in the lower letterbox bar of a cinema. The renderer keeps
// the typewriter: which page is being typed, since when, and whether some of
// it is still hidden.

// The message box of a page in canvas units: by its kind (over a battle at the
// top), message id and value (a right-hand box), and its number of lines.
SDL_FRect message_box_rect(const EventRecord& event);

// Draws the page in its box with its speaker, its lines typed out at the
// in-game message speed from the moment the page (or its text) first
// appeared, and the continue mark. Raises SDL's error text; a choice cursor
// past the page's choice lines raises "invalid vector subscript".
void draw_message_box(FrameRenderer& renderer, SDL_Renderer* sdl, const EventRecord& event);

// Draws the page's lines centred in the lower letterbox bar, the speaker
// leading the first, in the glyph sheet's current tint. Raises SDL's error
// text.
void draw_captions(FrameRenderer& renderer, SDL_Renderer* sdl, const EventRecord& event);

// Forgets the page being typed: for frames that show no page, a battle that
// takes input, or a cinema that has passed.
void reset_typewriter(FrameRenderer& renderer);

// A confirm press while the page being typed still hides some of its text
// shows the rest: returns true, and the press goes no further. Otherwise
// returns false and changes nothing.
bool consume_message_confirm(FrameRenderer& renderer, const EventRecord& record);
