#pragma once

#include <cstdint>

#include "field/room.hpp"

struct SceneContext;

// Small operations with which story scenes set a room up around their
// dialogues. Markers are the room's arrival markers, looked up by id; the
// first with the id counts. A missing marker raises the operation's message
// and changes nothing.

// The room's first marker with the id, as the scripted staging finds it:
// "Missing Scripttf marker " and the id when there is none.
const field::ArrivalMarker& scripted_marker(const field::Room& room, std::uint32_t id);

// The player stands at the marker, facing its heading.
void place_player_at_marker(SceneContext& context, std::uint32_t marker);
void place_player_in_palace(SceneContext& context, std::uint32_t marker);
void place_player_in_market(SceneContext& context, std::uint32_t marker);

// A placed actor of `kind` standing at the marker with its heading, talk only;
// every field not named is its default.
field::InteractionPoint actor_at_marker(std::uint32_t kind, const field::ArrivalMarker& marker,
                                        std::uint32_t model, std::uint32_t motion);

// Appends a placed actor of `kind` at the marker, talk only.
void add_actor_at_marker(SceneContext& context, std::uint32_t kind, std::uint32_t marker, std::uint32_t model,
                         std::uint32_t motion);
void add_palace_actor(SceneContext& context, std::uint32_t kind, std::uint32_t marker, std::uint32_t model,
                      std::uint32_t motion);
void add_market_actor(SceneContext& context, std::uint32_t kind, std::uint32_t marker, std::uint32_t model,
                      std::uint32_t motion);
// The rescue's actors bring their own models: 19809 for kind 25, else kind +
// 19785.
void add_rescue_actor(SceneContext& context, std::uint32_t kind, std::uint32_t marker, std::uint32_t motion);
void place_player_for_rescue(SceneContext& context, std::uint32_t marker);
// The black-ticket scene's staging ("Missing ticket marker " and the id).
void place_player_for_ticket(SceneContext& context, std::uint32_t marker);
void add_ticket_actor(SceneContext& context, std::uint32_t kind, std::uint32_t marker, std::uint32_t model,
                      std::uint32_t motion);

// Makes `room` the current room as the story enters it, with a new walker
// placed at the marker, the camera following it, and the renderer's cast of
// the old room dropped. Loader and walker faults pass through, possibly after
// the room was replaced.
void load_room_at_marker(SceneContext& context, std::uint32_t room, std::uint32_t marker);

// Eight field frames fading to black (or back from it), 12 ms apart, only
// while the event script has asked for the flash; otherwise nothing is drawn.
void fade_field(SceneContext& context, bool to_black);

// Whether the room has a gate that swings as the player passes through the
// door of `trigger`.
bool has_animated_gate(std::uint32_t room, std::int32_t trigger);

// Swings the gate of `trigger` open (or shut) over nine frames at 32 a second,
// on the rooms that have animated gates; any other room and trigger is left
// alone. An opened gate stays drawn open; a closed one releases the trigger.
void animate_gate(SceneContext& context, bool open, std::int32_t trigger);
