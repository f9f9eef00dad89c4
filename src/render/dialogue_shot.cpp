/*
 * Chooses the camera for a field frame that is not a cinema or battle. dialogue_camera_shot reads
 * the event record's presentation words and the arrival marker that word 10 names. In a town room
 * with word 9 set to 1, it builds a ShotContext. room_shot then takes the first matching row of
 * shot_rows and a focal length from focal_rows. Outside that case, word 11 of 20 or 284 gives
 * marker_shot, which places the eye from the marker's yaw. Otherwise the room's own camera is used
 * when camera_follow is set, else orbit_camera, which casts a ray through the room's triangles and
 * eases a distance the caller keeps between frames.
 */
#include "render/dialogue_shot.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numbers>
#include <span>

#include "data/room_classes.hpp"
#include "platform/errors.hpp"
#include "render/camera_rig.hpp"
#include "render/frame_renderer.hpp"

namespace {

using platform::Vector3;

// Far plane shared by every camera built here: room shots, marker shots and the orbit camera.
constexpr float shot_far = 1e7f;

// What a room shot may refer to. Placed actors are looked up only when a
// shot names them, so a room without them fails only for the shots that need
// them.
struct ShotContext {
    const field::Room& room;
    Vector3 W;  // the walker
    Vector3 M;  // the speaker's arrival marker
    // Message id of the event record; the rows' message ranges test it through message_in, which
    // is inclusive at both ends.
    std::int32_t message = 0;
    // Presentation words 10, 11 and 13 of the record, in that order, as dialogue_camera_shot fills
    // them; word 10 is also the id the marker was found by.
    std::int32_t w10 = 0;
    std::int32_t w11 = 0;
    std::int32_t w13 = 0;

    // Reads a placement's position through checked_at, so an index past the end throws rather than
    // reading out of range.
    Vector3 actor(std::size_t index) const {
        const field::Point& p = platform::checked_at(room.placements, index).position;
        return {p.x, p.y, p.z};
    }
    // The last, first and second-to-last placed actors.
    Vector3 L() const { return actor(room.placements.size() - 1); }
    Vector3 F() const { return actor(0); }
    // With fewer than two placements, size() - 2 wraps to a huge index and actor throws; the room
    // 17941 pair row checks for two placements first. L fails the same way on an empty room.
    Vector3 P() const { return actor(room.placements.size() - 2); }
    // True when any placement has id 2; the first 17535 row tests this before that room's later
    // rows can call D.
    bool has_dock() const {
        return std::any_of(room.placements.begin(), room.placements.end(),
                           [](const field::InteractionPoint& p) { return p.id == 2; });
    }
    // The first placed actor of kind 2.
    Vector3 D() const {
        // Scans in placement order, so with several id-2 placements the first one wins;
        // platform::fail is reached only when none exists.
        for (const field::InteractionPoint& p : room.placements)
            if (p.id == 2) return {p.position.x, p.position.y, p.position.z};
        platform::fail("Missing dock actor");
    }
    bool message_in(std::int32_t first, std::int32_t last) const {
        return message >= first && message <= last;
    }
};

using C = ShotContext;

// A shot's eye and look; a focal length of its own overrides the room's.
struct Shot {
    Vector3 eye;
    Vector3 look;
    // NaN means the shot has no focal length of its own, and room_shot then takes one from
    // focal_rows. Only room_17941_pair sets one, and its 330 wins over that room's focal row of
    // 365.
    float focal = std::numeric_limits<float>::quiet_NaN();
};

// One candidate shot. It applies to room ids first..last, or only the ids odd_within accepts when
// odd_only is set, and only if when is null or returns true.
struct ShotRow {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    bool odd_only = false;
    bool (*when)(const C&) = nullptr;  // none: always
    Shot (*shot)(const C&) = nullptr;
};

// Builds a row for a single room id, never odd_only.
constexpr ShotRow room(std::uint32_t id, bool (*when)(const C&), Shot (*shot)(const C&)) {
    return {id, id, false, when, shot};
}

// Before message 440 this frames the dock actor 1.28 up, from then on the walker 1.2 up; the eye
// sits 0.18 higher. Example: message 430 with w11 0 puts the eye +1.08 in x and -1.08 in z from
// the look point. Message 426 flips z to +1.08, and w11 225 moves x to -0.86.
Shot room_17535_otherwise(const C& c) {
    const bool early = c.message < 440;
    const Vector3 q = early ? c.D() : c.W;
    const Vector3 look{q.x, q.y + (early ? 1.28f : 1.2f), q.z};
    return {{look.x + (c.w11 == 225 ? -0.86f : 1.08f), look.y + 0.18f,
             look.z + (early && c.message != 426 ? -1.08f : 1.08f)},
            look};
}

// Word 13 equal to 3 puts the eye beside the walker, looking at the second-to-last actor; any
// other value swaps the two. It needs two placements, which the matching row checks.
Shot room_17941_pair(const C& c) {
    const bool walker_first = c.w13 == 3;
    const Vector3 a = walker_first ? c.W : c.P();
    const Vector3 b = walker_first ? c.P() : c.W;
    return {{a.x - 0.55f, a.y + 1.45f, a.z}, {b.x, b.y + 1.25f, b.z}, 330.0f};
}

// Word 10 of 4763 shifts the eye from the marker by -1.95 in x and +0.6 in z; otherwise the eye is
// the marker itself.
Vector3 room_17571_eye(const C& c) {
    if (c.w10 == 4763) return {c.M.x - 1.95f, c.M.y, c.M.z + 0.6f};
    return c.M;
}

// Tried top to bottom within a room; the first row that matches applies.
const ShotRow shot_rows[] = {
    room(
        17823, [](const C& c) { return c.message_in(1818, 1841) && c.w11 == 71; },
        [](const C& c) -> Shot {
            // For messages 1818 to 1841 the specific 17823 rows come first. w11 71 frames the last
            // actor, w11 64 the walker, w10 4761 uses the marker eye, and any other word falls to
            // the fixed shot below. Messages outside that range get room_shot's default shot.
            const Vector3 l = c.L();
            return {{l.x + 0.56f, l.y + 1.32f + 0.18f, l.z + 1.65f}, {l.x, l.y + 1.32f, l.z}};
        }),
    room(
        17823, [](const C& c) { return c.message_in(1818, 1841) && c.w11 == 64; },
        [](const C& c) -> Shot {
            return {{c.W.x + 1.5f, c.W.y + 1.15f + 0.14f, c.W.z + 0.52f}, {c.W.x, c.W.y + 1.15f, c.W.z}};
        }),
    room(
        17823, [](const C& c) { return c.message_in(1818, 1841) && c.w10 == 4761; },
        [](const C& c) -> Shot {
            return {c.M, {0, 1.14f, -1.9f}};
        }),
    room(
        17823, [](const C& c) { return c.message_in(1818, 1841); },
        [](const C&) -> Shot {
            return {{1.62f, 1.94f, 1.58f}, {-0.52f, 1.02f, -1.36f}};
        }),
    room(17765, nullptr,
         [](const C& c) -> Shot {
             return {c.M, {0.1f, 1.1f, 2.05f}};
         }),
    room(
        17767, [](const C& c) { return c.w10 == 49; },
        [](const C&) -> Shot {
            // In room 17767, w10 49 and w10 4756 each get a fixed shot; every other value gets the
            // third row's shot.
            return {{0.65f, 1.85f, 0.25f}, {0, 1.95f, -1.72f}};
        }),
    room(
        17767, [](const C& c) { return c.w10 == 4756; },
        [](const C&) -> Shot {
            return {{-0.55f, 1.68f, 0.05f}, {0.75f, 1.3f, 1.3f}};
        }),
    room(17767, nullptr,
         [](const C&) -> Shot {
             return {{2.25f, 1.65f, 3.2f}, {0, 1.25f, 0}};
         }),
    room(
        17733, [](const C& c) { return c.message >= 1484; },
        [](const C&) -> Shot {
            // Row order makes message 1484 and above win over the w10 4763 row, so that row only
            // applies below 1484.
            return {{6.2f, 10.3f, -27.1f}, {2.8f, 9.75f, -29.25f}};
        }),
    room(
        17733, [](const C& c) { return c.w10 == 4763; },
        [](const C& c) -> Shot {
            return {{c.M.x, c.M.y + 0.55f, c.M.z + 3.2f}, {2.85f, 9.8f, -28.63f}};
        }),
    room(
        17733, [](const C& c) { return c.message_in(1440, 1483); },
        [](const C& c) -> Shot {
            return {c.M, {2.25f, 6.1f, -21.2f}};
        }),
    room(
        17733, [](const C& c) { return c.message < 1440; },
        [](const C& c) -> Shot {
            return {c.M, {3, 6.4f, -22.4f}};
        }),
    room(
        17793, [](const C& c) { return c.message >= 1636 && c.w10 == 11; },
        [](const C&) -> Shot {
            // In room 17793, message 1653 reaches its own row only when w10 is not 11, since this
            // row catches message 1636 and up with w10 11. w11 42 is likewise checked after both.
            return {{1.45f, 1.65f, 1.3f}, {0.04f, 1.42f, 2.6f}};
        }),
    room(
        17793, [](const C& c) { return c.message == 1653; },
        [](const C&) -> Shot {
            return {{2.5f, 1.55f, 1.12f}, {1.22f, 1.3f, 0.01f}};
        }),
    room(
        17793, [](const C& c) { return c.message >= 1636 && c.w11 == 42; },
        [](const C&) -> Shot {
            return {{2.9f, 1.95f, -0.52f}, {0.04f, 1.18f, 1.75f}};
        }),
    room(
        17793, [](const C& c) { return c.message >= 1636; },
        [](const C& c) -> Shot {
            return {c.M, {0.35f, 1.1f, 1.16f}};
        }),
    room(
        17793, [](const C& c) { return c.message < 1636; },
        [](const C&) -> Shot {
            return {{4.4f, 2.5f, -1.1f}, {-0.7f, 1, 0}};
        }),
    room(
        17775, [](const C& c) { return c.message >= 1320; },
        [](const C& c) -> Shot {
            // Room 17775 takes this row from message 1320. Below that it falls through to the
            // odd-range row further down, because 17775 lies in that range.
            return {c.M, {-42.8f, 1.1f, 46.9f}};
        }),
    room(17779, nullptr,
         [](const C& c) -> Shot {
             return {c.M, {-40.9f, 16.15f, -42.1f}};
         }),
    room(17787, nullptr,
         [](const C&) -> Shot {
             return {{2.6f, 1.85f, 1.85f}, {0, 1, -1.85f}};
         }),
    room(17789, nullptr,
         [](const C&) -> Shot {
             return {{-1.8f, 1.8f, 0}, {-2, 1, 3.6f}};
         }),
    room(17773, nullptr,
         [](const C& c) -> Shot {
             return {{-16.5f, 1.6f, 50.5f}, {c.W.x - 0.65f, c.W.y + 1, c.W.z}};
         }),
    // The rest of the odd rooms 17771 to 17793 (17775 only below message
    // 1320 by now).
    {17771, 17793, true, nullptr,
     [](const C& c) -> Shot {
         // Catches the rooms of 17771 to 17793 that odd_within accepts and no row above matched.
         // The eye is fixed, and the look point sits 0.8 and 1.2 off the walker in x and z.
         return {{-29, 2.4f, 40.5f}, {c.W.x + 0.8f, c.W.y + 1, c.W.z + 1.2f}};
     }},
    room(
        5, [](const C& c) { return c.message_in(1056, 1073); },
        [](const C& c) -> Shot {
            return {c.M, {5.1f, 1.08f, 19.5f}};
        }),
    room(
        17939, [](const C& c) { return c.message_in(1017, 1047); },
        [](const C& c) -> Shot {
            // For messages 1017 to 1047 the eye keeps the marker's height but uses a fixed x and
            // z. Messages 1048 to 1055 use the marker eye on nearly the same look point, and other
            // messages use the next row.
            return {{-1.65f, c.M.y, 6.6f}, {-3.6f, 1.03f, 3.4f}};
        }),
    room(
        17939, [](const C& c) { return c.message_in(1048, 1055); },
        [](const C& c) -> Shot {
            return {c.M, {-3.6f, 1.03f, 3.4f}};
        }),
    room(17939, nullptr,
         [](const C& c) -> Shot {
             return {c.M, {-3.7f, 0.95f, 3.45f}};
         }),
    room(
        17635, [](const C& c) { return c.message <= 955; },
        [](const C& c) -> Shot {
            const Vector3 l = c.L();
            // Up to message 955 the eye stands off the walker at the marker's height and looks at
            // the last actor, 1 above its feet; later messages fall to the next row.
            return {{c.W.x - 1.2f, c.M.y, c.W.z + 2.2f}, {l.x, l.y + 1, l.z}};
        }),
    room(17635, nullptr,
         [](const C& c) -> Shot {
             return {c.M, {c.W.x, c.W.y + 1, c.W.z}};
         }),
    room(17653, nullptr,
         [](const C& c) -> Shot {
             return {c.M, {c.W.x, c.W.y + 0.65f + 1, c.W.z + 2.5f}};
         }),
    room(17581, nullptr,
         [](const C& c) -> Shot {
             return {c.M, {c.W.x, c.W.y + 1, c.W.z - 2}};
         }),
    room(17589, nullptr,
         [](const C& c) -> Shot {
             return {c.M, {c.W.x, c.W.y + 1, c.W.z}};
         }),
    room(
        17609, [](const C& c) { return c.message == 1775; },
        [](const C&) -> Shot {
            // Room 17609 has rows only for message 1752 and up, with 1775 first because the wider
            // row would also take it. Lower messages keep room_shot's default shot.
            return {{-0.8f, 1.45f, -1}, {-3, 1.1f, 0.05f}};
        }),
    room(
        17609, [](const C& c) { return c.message >= 1752; },
        [](const C&) -> Shot {
            return {{2.1f, 1.65f, -0.3f}, {-1.3f, 1.02f, 0.05f}};
        }),
    room(
        17599, [](const C& c) { return c.message_in(1777, 1778); },
        [](const C&) -> Shot {
            // Room 17599 covers messages 1777 to 1787 and 1788 upward in pieces; messages below
            // 1777 keep the default shot.
            return {{7.9f, 1.55f, -1.5f}, {11.12f, 0.8f, -10.68f}};
        }),
    room(
        17599, [](const C& c) { return c.message == 1779; },
        [](const C&) -> Shot {
            return {{9.1f, 1.55f, -5.5f}, {11.12f, 0.8f, -10.68f}};
        }),
    room(
        17599, [](const C& c) { return c.message == 1780 || c.message >= 1788; },
        [](const C& c) -> Shot {
            return {{4.1f, 1.55f, 1.25f}, {c.W.x, c.W.y + 1.1f, c.W.z}};
        }),
    room(
        17599, [](const C& c) { return c.message_in(1781, 1787); },
        [](const C&) -> Shot {
            return {{5.2f, 1.45f, 3.04f}, {6.85f, 1.02f, -0.8f}};
        }),
    room(
        17611, [](const C& c) { return c.message_in(1749, 1751); },
        [](const C& c) -> Shot {
            // Room 17611 outside messages 1736 to 1751 keeps the default shot.
            return {c.M, {-0.06f, 1.12f, 3.12f}};
        }),
    room(
        17611, [](const C& c) { return c.message_in(1736, 1748); },
        [](const C& c) -> Shot {
            return {c.M, {-0.35f, 1.02f, -0.35f}};
        }),
    room(17613, nullptr,
         [](const C& c) -> Shot {
             return {{c.W.x, c.M.y, c.W.z + 1.9f}, {c.W.x, c.W.y + 0.85f, c.W.z}};
         }),
    room(17673, nullptr,
         [](const C&) -> Shot {
             return {{17, 4.4f, -14.5f}, {15, 3.99f, -11.14f}};
         }),
    room(
        17701, [](const C& c) { return c.w10 == 48; },
        [](const C&) -> Shot {
            return {{-0.72f, 1.24f, -1.88f}, {1.08f, 1.12f, -1.82f}};
        }),
    room(17701, nullptr,
         [](const C& c) -> Shot {
             return {c.M, {1.08f, 1.12f, -1.82f}};
         }),
    room(6, nullptr,
         [](const C& c) -> Shot {
             return {c.M, {33.45f, 2.05f, 0.6f}};
         }),
    room(
        17671, [](const C& c) { return c.w10 == 4758; },
        [](const C& c) -> Shot {
            const Vector3 l = c.L();
            // With w10 4758 the eye rises 0.24 above the marker and moves back 1.55 in z. Both
            // 17671 rows look at the walker and last actor's midpoint in x and z (walker x 2 and
            // actor x 4 give 3), at the actor's height plus 1.08.
            return {{c.M.x, c.M.y + 0.24f, c.M.z - 1.55f},
                    {(c.W.x + l.x) * 0.5f, l.y + 1.08f, (c.W.z + l.z) * 0.5f}};
        }),
    room(17671, nullptr,
         [](const C& c) -> Shot {
             const Vector3 l = c.L();
             return {c.M, {(c.W.x + l.x) * 0.5f, l.y + 1.08f, (c.W.z + l.z) * 0.5f}};
         }),
    room(
        17535, [](const C& c) { return !c.has_dock(); },
        [](const C& c) -> Shot {
            // Taken whenever the room has no id-2 placement, so the D calls in this room's later
            // rows only run when a dock is present.
            return {c.D(), c.D()};
        }),
    room(
        17535, [](const C& c) { return c.w11 == 228; },
        [](const C& c) -> Shot {
            // w11 228 is checked before the general 17535 shot and pairs with that room's 620
            // focal value.
            return {c.M, {c.W.x, c.W.y + 1.08f, c.W.z + 0.45f}};
        }),
    room(17535, nullptr, room_17535_otherwise),
    room(17531, nullptr,
         [](const C& c) -> Shot {
             return {c.M, {c.W.x, c.W.y + 1.1f, c.W.z + 0.7f}};
         }),
    room(
        17571, [](const C& c) { return c.message_in(1673, 1684); },
        [](const C& c) -> Shot {
            // Room 17571 has rows only from message 1673; earlier messages keep the default shot.
            return {room_17571_eye(c), {-23.7f, 6.08f, -12.12f}};
        }),
    room(
        17571, [](const C& c) { return c.message >= 1685; },
        [](const C& c) -> Shot {
            return {room_17571_eye(c), {-23.74f, 6.08f, -10.9f}};
        }),
    room(
        17607,
        [](const C& c) {
            // w11 of 1, 9, 53 or 73 takes this shot at any message, and 17 only from message 1703.
            // The eye's x is fixed, its z follows the walker, and it looks at the first actor.
            return (c.message >= 1703 && c.w11 == 17) || c.w11 == 1 || c.w11 == 9 || c.w11 == 53 ||
                   c.w11 == 73;
        },
        [](const C& c) -> Shot {
            const Vector3 f = c.F();
            return {{c.w11 == 73 ? -0.82f : 0.95f, 1.12f, c.W.z + 0.22f}, {f.x, f.y + 0.74f, f.z}};
        }),
    room(17607, nullptr,
         [](const C& c) -> Shot {
             const Vector3 f = c.F();
             // Eye x flips to -0.82 for w11 6, and its height rises to 1.75 for w11 29; z follows
             // the first actor.
             return {{c.w11 == 6 ? -0.82f : 0.95f, c.w11 == 29 ? 1.75f : 1.4f, f.z - 0.15f},
                     {c.W.x, c.W.y + 1.17f, c.W.z}};
         }),
    room(17569, nullptr,
         [](const C& c) -> Shot {
             return {{c.M.x, c.M.y + 2.7f, c.M.z}, {c.W.x, c.W.y + 1.35f, c.W.z - 1}};
         }),
    room(17505, nullptr,
         [](const C& c) -> Shot {
             return {c.M, {0, 1, -2.2f}};
         }),
    room(17515, nullptr,
         [](const C& c) -> Shot {
             const Vector3 l = c.L();
             return {c.M, {(c.W.x + l.x) * 0.5f, 1.05f, (c.W.z + l.z) * 0.5f}};
         }),
    room(
        17941, [](const C& c) { return c.w10 == 4756 && c.room.placements.size() >= 2; }, room_17941_pair),
    room(17941, nullptr,
         [](const C& c) -> Shot {
             // The row above needs w10 4756 and at least two placements; everything else in room
             // 17941 gets this marker shot.
             return {c.M, {-0.8f, 1, -0.9f}};
         }),
};

// The focal-length counterpart of ShotRow, read only when the chosen shot leaves focal as NaN. The
// first matching row wins, and a room with no row gets 700.
struct FocalRow {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    bool odd_only = false;
    float (*focal)(const C&) = nullptr;
};

constexpr FocalRow focal_of(std::uint32_t id, float (*focal)(const C&)) {
    return {id, id, false, focal};
}

// Room 18855 uses w11 itself as the focal length and has no shot row, so it pairs that focal
// length with the default shot. Rooms 17611, 17701, 17671 and 17535 each pick between two values
// by one word.
const FocalRow focal_rows[] = {
    focal_of(17823, [](const C&) { return 370.0f; }),
    {17719, 17769, true, [](const C&) { return 345.0f; }},
    {17771, 17793, true, [](const C&) { return 365.0f; }},
    focal_of(17581, [](const C&) { return 405.0f; }),
    focal_of(17589, [](const C&) { return 405.0f; }),
    focal_of(17635, [](const C&) { return 405.0f; }),
    focal_of(17653, [](const C&) { return 405.0f; }),
    focal_of(18855, [](const C& c) { return static_cast<float>(c.w11); }),
    focal_of(17613, [](const C&) { return 420.0f; }),
    focal_of(17611, [](const C& c) { return c.w11 == 12 ? 360.0f : 465.0f; }),
    focal_of(17673, [](const C&) { return 383.0f; }),
    focal_of(17701, [](const C& c) { return c.w10 == 48 ? 310.0f : 572.0f; }),
    focal_of(17671, [](const C& c) { return c.w10 == 4758 ? 287.0f : 840.0f; }),
    focal_of(6, [](const C&) { return 610.0f; }),
    focal_of(17535, [](const C& c) { return c.w11 == 228 ? 620.0f : 355.0f; }),
    focal_of(17531, [](const C&) { return 600.0f; }),
    focal_of(17607, [](const C&) { return 345.0f; }),
    focal_of(17569, [](const C&) { return 480.0f; }),
    focal_of(17505, [](const C&) { return 330.0f; }),
    focal_of(17515, [](const C&) { return 320.0f; }),
    focal_of(17939, [](const C&) { return 440.0f; }),
    focal_of(17941, [](const C&) { return 365.0f; }),
};

// Rows with odd_only defer to odd_within; other rows test an inclusive range.
bool row_room(std::uint32_t id, std::uint32_t first, std::uint32_t last, bool odd_only) {
    return odd_only ? odd_within(id, first, last) : id >= first && id <= last;
}

FieldCamera room_shot(const C& c) {
    const std::uint32_t id = c.room.room_id;
    // The default shot looks from the marker to 0.9 above the walker, so a room with no matching
    // row still gets a camera. Example: room 5 outside messages 1056 to 1073 keeps it, and with no
    // focal row it gets 700.
    Shot shot{c.M, {c.W.x, c.W.y + 0.9f, c.W.z}};
    for (const ShotRow& row : shot_rows) {
        if (!row_room(id, row.first, row.last, row.odd_only)) continue;
        if (row.when != nullptr && !row.when(c)) continue;
        shot = row.shot(c);
        break;
    }
    float focal = shot.focal;
    if (std::isnan(focal)) {
        focal = 700.0f;
        for (const FocalRow& row : focal_rows) {
            if (!row_room(id, row.first, row.last, row.odd_only)) continue;
            focal = row.focal(c);
            break;
        }
    }
    // The near plane is 0.1 for every room shot.
    return camera_looking_at(shot.eye, shot.look, focal, 0.1f, shot_far);
}

FieldCamera marker_shot(const field::ArrivalMarker& m, std::int32_t w11, std::int32_t w12, std::int32_t w13) {
    const auto [s, c] = ps2_sincos(m.yaw);
    const auto [s2, c2] = ps2_sincos(3.14159f);
    // By the angle-sum rule, e and u are the sine and cosine of yaw + 3.14159, close to -s and -c.
    // The offset r·(s, c) + k·(e, u) therefore nets about (r − k) along (s, c). Example: w13 100
    // gives r 1, and with w11 not 284 k is 2.2363, so the eye sits about 1.24 on the far side of
    // the marker from (s, c).
    const float e = s2 * c + c2 * s;
    const float u = c * c2 - s2 * s;
    // w11 284 selects the second set of constants: a larger k, an eye 1.0889 below the marker
    // instead of 0.065 above it, and the matching pitch.
    const bool far_shot = w11 == 284;
    const float k = far_shot ? 2.96903f : 2.2363f;
    const float r = static_cast<float>(w13) * 0.01f;
    FieldCamera camera;
    camera.eye = {m.x + r * s + k * e, m.y + (far_shot ? -1.0889f : 0.0650482f), m.z + r * c + k * u};
    camera.yaw = std::atan2(-e, u);
    camera.pitch = -2.0f * std::asin(far_shot ? -0.108721f : 0.0658355f);
    // Word 12 scales a base focal length of 256 / tan(0.34555775). w12 100 gives about 711, and a
    // zero or negative word counts as 1, giving about 7.1.
    camera.focal = static_cast<float>(std::max(w12, 1)) * 256.0f * 0.01f / std::tan(0.34555775f);
    camera.near = 0.3f;
    camera.far = shot_far;
    return camera;
}

Vector3 sub(const field::Vertex& a, const field::Vertex& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vector3 cross(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float dot3(const Vector3& a, const Vector3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The nearest wall along the view ray, as the distance the camera may keep
// from its origin: one unit short of the hit, at least 0.05. Hits closer than
// 0.05 are the player's own surroundings and are ignored.
float orbit_limit(std::span<const field::Triangle> world, const Vector3& origin, const Vector3& d,
                  float limit) {
    // Each triangle is tested with edge vectors and scaled barycentric terms a and b, so there is
    // no division until a hit. The signs of a, b and t must agree with det, and a + b must stay
    // within det. A det within ±1e-20, meaning the ray is parallel to the plane, or a NaN det is
    // skipped.
    for (const field::Triangle& tri : world) {
        const field::Vertex& t0 = tri.v[0];
        const Vector3 e1 = sub(tri.v[1], t0);
        const Vector3 e2 = sub(tri.v[2], t0);
        const Vector3 p = cross(d, e2);
        const float det = dot3(e1, p);
        if (!(det >= 1e-20f) && !(det <= -1e-20f)) continue;
        const Vector3 s{origin.x - t0.x, origin.y - t0.y, origin.z - t0.z};
        const float a = dot3(s, p);
        const Vector3 q = cross(s, e1);
        const float b = dot3(d, q);
        const float t = dot3(e2, q);
        const bool hit = det > 0 ? a >= 0 && b >= 0 && a + b <= det && a <= det && t >= 0
                                 : a <= 0 && b <= 0 && a + b >= det && a >= det && t <= 0;
        if (!hit) continue;
        // along is the hit distance in units of d, which orbit_camera always builds with length 1.
        // Example: a hit at 5 limits to 4, one at 0.8 limits to the floor of 0.05, and one at 0.03
        // is ignored; the smallest over all triangles wins.
        const float along = t / det;
        if (along > 0.05f) limit = std::min(limit, std::max(along - 1.0f, 0.05f));
    }
    return limit;
}

FieldCamera orbit_camera(float& smoothed, const field::Room& room, const Walker& walker, float dt) {
    const float yaw = walker.camera_yaw - std::numbers::pi_v<float>;
    const float pitch = walker.camera_pitch;
    // d points from the origin, 4.5 above the walker, out toward the eye, and has length 1 for any
    // yaw and pitch.
    const Vector3 d{-std::sin(yaw) * std::cos(pitch), -std::sin(pitch), std::cos(yaw) * std::cos(pitch)};
    const Vector3 origin{walker.x, walker.y + 4.5f, walker.z};
    const float limit = orbit_limit(room.world, origin, d, walker.camera_distance);
    // Exponential easing toward the wall limit. At dt 1/30, f is about 0.21, so a growing limit
    // closes about a fifth of the gap per frame, while min() drops to a shrinking limit at once.
    // Example: smoothed 20 and limit 8 gives 8 straight away.
    const float f = 1.0f - std::exp(-7.0f * dt);
    smoothed = std::min(smoothed + f * (limit - smoothed), limit);
    // The eye never comes nearer than 13. When the wall limit is shorter, the near plane moves out
    // to used − limit, so geometry between the eye and the wall hit is clipped. Example: limit 8
    // gives an eye at 13 and near at 5.
    const float used = std::max(smoothed, 13.0f);
    FieldCamera camera;
    camera.eye = {origin.x + used * d.x, origin.y + used * d.y, origin.z + used * d.z};
    camera.yaw = yaw;
    camera.pitch = pitch;
    camera.focal = 280.0f;
    camera.near = std::max(used - limit, 0.3f);
    camera.far = shot_far;
    return camera;
}

// Linear search: returns the first marker whose id, widened to 64 bits, equals the word, or null.
const field::ArrivalMarker* find_marker(const field::Room& room, std::int32_t id) {
    for (const field::ArrivalMarker& m : room.arrival_markers)
        if (static_cast<std::int64_t>(m.id) == id) return &m;
    return nullptr;
}

}  // namespace

FieldCamera dialogue_camera_shot(float& smoothed_distance, bool camera_follow, const field::Room& room,
                                 const Walker& walker, const EventRecord* record, float dt) {
    if (record != nullptr) {
        const auto& words = record->presentation;
        const field::ArrivalMarker* m = find_marker(room, words[10]);
        const bool town = is_town_room(room.room_id);
        const bool asks = words[9] == 1;
        // marker_shot can only run outside town rooms, because a town room with word 9 of 1 and a
        // found marker has already returned the room shot here.
        if (town && asks && m != nullptr) {
            // W is the walker's position and M the marker's; nearly every shot row offsets from
            // these two points.
            const ShotContext c{room,
                                {walker.x, walker.y, walker.z},
                                {m->x, m->y, m->z},
                                record->message_id,
                                words[10],
                                words[11],
                                words[13]};
            return room_shot(c);
        }
        if (asks && (words[11] == 20 || words[11] == 284) && m != nullptr)
            return marker_shot(*m, words[11], words[12], words[13]);
    }
    // smoothed_distance changes only on this last path, when the orbit camera runs.
    if (camera_follow) return room_camera(room, {walker.x, walker.y, walker.z});
    return orbit_camera(smoothed_distance, room, walker, dt);
}

FieldCamera dialogue_camera_shot(FrameRenderer& renderer, const field::Room& room, const Walker& walker,
                                 const EventRecord* record, float dt) {
    // Passes the renderer's own distance by reference, so the orbit easing carries over from frame
    // to frame.
    return dialogue_camera_shot(renderer.camera_distance, renderer.camera_follow != 0, room, walker, record,
                                dt);
}
