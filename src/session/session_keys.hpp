#pragma once

#include <cstdint>

struct Session;
struct Walker;

// SDL keycodes of the key actions' default keys, which every key press of a
// session arrives as.
namespace session_key {
inline constexpr std::int32_t tab = 9;
inline constexpr std::int32_t enter = 13;
inline constexpr std::int32_t escape = 27;
inline constexpr std::int32_t space = 32;
inline constexpr std::int32_t a = 97;
inline constexpr std::int32_t c = 99;
inline constexpr std::int32_t d = 100;
inline constexpr std::int32_t e = 101;
inline constexpr std::int32_t m = 109;
inline constexpr std::int32_t q = 113;
inline constexpr std::int32_t r = 114;
inline constexpr std::int32_t s = 115;
inline constexpr std::int32_t w = 119;
inline constexpr std::int32_t x = 120;
inline constexpr std::int32_t z = 122;
inline constexpr std::int32_t f5 = 0x4000003E;
inline constexpr std::int32_t f11 = 0x40000044;
inline constexpr std::int32_t right = 0x4000004F;
inline constexpr std::int32_t left = 0x40000050;
inline constexpr std::int32_t down = 0x40000051;
inline constexpr std::int32_t up = 0x40000052;
}  // namespace session_key

// One key press of the session, given to the first of these that has it: the
// open save screen, the party-slot page opened over a battle, a confirm that
// only finishes typing a page, the front of the story queue (a battle waiting
// for input or a message page), the on-screen message (chest, save point,
// shop, inn), the camp menu, the interaction point in front of the player,
// and the field keys. True ends the session: Escape, unless one of the first
// two or the on-screen message took it.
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
