#pragma once

// The self-test's shared steps over a live session: they press keys through
// the session's own key handler, walk with its walker, draw with its frame
// renderer and save through its storage, then check what came of it. A check
// that does not hold raises its text at once; errors of the operations they
// call pass through unchanged.

#include <cstdint>
#include <span>
#include <string_view>

#include "self_test/smoke_output.hpp"
#include "self_test/step_engine.hpp"

struct EventRecord;
struct Session;
struct Toast;

// The record a frame passes: none, the on-screen message or the story
// queue's front (null when that is absent).
const EventRecord* smoke_frame_record(const Session& session, FrameRecord which);

// One scripted frame of 1/60 s (or `dt`), drawn and presented with the record
// chosen: none, the on-screen message or the story queue's front (none when
// that is absent). `shot` names the picture of this frame; it is taken only
// when the session takes pictures. With `with_notice` the session's notice is
// drawn while it lasts, as in play.
void smoke_frame_step(Session& session, std::string_view shot, float dt = smoke_frame_dt,
                      FrameRecord record = FrameRecord::none, bool with_notice = false);

// The session's notice is up: it has a text and its time has not run out.
bool smoke_notice_shown(const Toast& notice);

// Presses one key through the session's key handler, its default keycode
// given; the handler's result plays no part.
void smoke_press_key(Session& session, std::int32_t keycode);
void smoke_press_keys(Session& session, std::span<const std::int32_t> keycodes);

// Lets the story carry the player from the trigger underfoot into `area`:
// one dispatch must run a scene that lands there, with the fade switch set
// exactly when the trigger was 3735, and a second must run nothing; else
// "Transition failed to area <area>". Then prints the follow camera's
// "Dungeon arrival" line, draws one frame (picture area1, area2 or area3)
// and prints "Entered area <area> at <x>, <z>".
void smoke_enter_area(Session& session, std::int32_t area);

// Walks to the placed object `object` holding `count` of `item` (item 0: a
// save point), opens it and checks the answer: a chest's receipt names the
// item (and " x 3" for three), a second opening finds it empty, and the
// count is `count` (five more for the Repair Kit, which the player already
// holds); a save point cancelled with z leaves the checkpoint as it was, and
// saved it equals the live session. Prints "Field object ... OK" and puts the
// walker back where it started. Raises "Wrong Khoros object <id>",
// "Unreachable <id> at <x>,<z>", "No interaction page", "Wrong item
// receipt", "Chest duplicated or lost", "Save cancellation" or "Save point
// failed".
void smoke_field_object(Session& session, std::int32_t object, std::int32_t item, std::int32_t count,
                        std::string_view shot);

// Stands in front of town resident `resident` and talks: the page shown must
// be message `message` (0: the resident's own), and is confirmed until it
// closes or a shop's list or an inn opens; such a loop still going after
// `smoke_open_loop_cap` presses fails with `failure`, or "Dialogue loop did
// not end" without one. An inn must be Maevin's (resident 12) with Save as its
// third option, which is chosen: the checkpoint must then equal the live
// session and a walker new to the room must stand where it says. Raises
// "Missing town resident", "Town conversation outside floor", "Town
// dialogue", "Maevin save service" or "Maevin save round trip".
void smoke_talk_resident(Session& session, std::int32_t resident, std::string_view shot, std::int32_t message,
                         std::string_view failure = {});

// Stands the walker within reach of `object`, facing it, on the first of 32
// headings round it where the floor holds and the object is the one in front,
// and confirms. Without a page shown only the objects that answer with a
// scene (1229, 1230, and the story's talks in rooms 17763, 17549 and 17611)
// pass. Raises "Missing dungeon object", "Missing interaction position <id>"
// or "Missing interaction prompt".
void smoke_face_object(Session& session, std::int32_t object);

// Opens chest `chest` and requires `count` more of `item` and the chest's
// flag; opened again it must give nothing. Raises the out-of-range error for
// an item of 983 or more or a chest outside 2000 to 2767, "Vessin chest <id>"
// or "Vessin duplicate".
void smoke_open_chest(Session& session, std::int32_t chest, std::int32_t item, std::int32_t count);
