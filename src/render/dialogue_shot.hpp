#pragma once

#include "field/room.hpp"
#include "render/field_camera.hpp"
#include "world/event_record.hpp"
#include "world/walker.hpp"

struct FrameRenderer;

// The camera of a field frame outside cinemas and battles: a hand-set shot of
// the room while a story message asks for one (by room id, message id and the
// record's presentation words 9 to 13), else the room's own camera while the
// player has not taken it, else an orbit camera behind the player that pulls
// in when walls are in the way.
//
// `smoothed_distance` is the orbit camera's distance carried from frame to
// frame; only the orbit camera moves it. A shot that needs a placed actor the
// room lacks raises "invalid vector subscript", or "Missing dock actor" for
// the dock shot.
FieldCamera dialogue_camera_shot(float& smoothed_distance, bool camera_follow, const field::Room& room,
                                 const Walker& walker, const EventRecord* record, float dt);

// The same with the renderer's smoothed distance and camera-follow flag.
FieldCamera dialogue_camera_shot(FrameRenderer& renderer, const field::Room& room, const Walker& walker,
                                 const EventRecord* record, float dt);
