#pragma once

#include <cstdint>

struct Session;
struct Walker;

// One key press of the session (an SDL keycode, a bound key already mapped to
// its action's default key), given to the first of these that has it: the
// open save screen, the party-slot page opened over a battle, a confirm that
// only finishes typing a page, the front of the story queue (a battle waiting
// for input or a message page), the on-screen message (chest, save point,
// shop, inn), the camp menu, the interaction point in front of the player,
// and the field keys. True ends the session: Escape in the field, at a battle
// waiting for input and at a story page (and any battle's end in the battle
// simulator); everything else that holds the keyboard takes Escape as a
// cancel.
bool handle_session_key(Session& session, std::int32_t key);

// One button step of the open save screen (pad bits, 0 for none): 0 it stays
// open, 1 it closed without saving, 2 it saved. A closing screen fades out to
// the field; a save shows "Game saved." on the save point's page, or as a
// notice for 2.5 s when no page is shown.
std::int32_t save_screen_button(Session& session, std::uint32_t buttons);

// Opens the save screen on a record of the live session and fades it in.
// Under the self-test it is driven to a save at once, and raises "Save file
// selection failed" when it is still open afterwards.
void open_save_screen(Session& session);

// Turns and zooms the walker's orbit camera: the yaw wraps by the remainder of
// a division by 2π (keeping its sign), the pitch stays within -1.15 to 0.08
// and the distance within 15 to 44.
void orbit_camera(Walker& walker, float dyaw, float dpitch, float ddistance);
