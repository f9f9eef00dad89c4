#pragma once

// What a developer run does around the session: the audit of the map
// explorer's rooms before anything is built, the checks of the battle-camera
// viewer, its clock, and the fixed view a probe capture may ask for.

#include <SDL_scancode.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <span>
#include <vector>

#include "data/dev_catalogue.hpp"
#include "field/room.hpp"
#include "render/field_camera.hpp"

struct Walker;

// How the map audit reaches the rooms: `load` gives the room of an id as the
// audit sees it (stage 6, default arrival); `pose_town` builds a town room's
// scene and poses its people at the walker.
struct MapAuditRooms {
    std::function<field::Room(std::int32_t room_id)> load;
    std::function<void(const field::Room& room, const Walker& walker)> pose_town;
};

// The audit's rooms as the disc holds them, at stage 6.
MapAuditRooms disc_map_audit_rooms(const std::filesystem::path& archive, const std::filesystem::path& mods);

// The audit of every room the map explorer lists, over the disc.
void run_map_audit(const std::filesystem::path& archive, const std::filesystem::path& mods, std::ostream& out,
                   std::ostream& err);

// Builds the scene of a town room over the disc and poses its people around
// the walker, as a frame of play in that town would.
void pose_town_people(const std::filesystem::path& archive, const std::filesystem::path& mods,
                      const field::Room& room, const Walker& walker);

// Loads every target room but the world map, checks the two rooms whose look
// is known, stands a walker in each and poses the people of each town. A room
// that fails is reported on `err` and the audit goes on; after the totals,
// any failure raises "Invalid developer map entries".
void audit_map_targets(std::span<const TestTarget> targets, const MapAuditRooms& rooms, std::ostream& out,
                       std::ostream& err);

// The battle-camera records: the camera module's own copy and the battle
// module's copy of the same 44 bytes per shot.
inline constexpr std::uint64_t camera_record_size = 44;
inline constexpr std::uint64_t camera_module_records = 1'009'224;
inline constexpr std::uint64_t battle_module_records = 557'112;

// Whether the camera module's record of `shot` is a ranged shot.
bool camera_shot_ranged(std::span<const std::uint8_t> camera_module, std::uint32_t shot);

// Every listed shot's record must be the same in both modules and decode with
// its clip from the archive; raises "STEST / SENTO camera mismatch" on the
// first difference. Prints the count verified.
void verify_camera_records(const std::filesystem::path& archive, std::span<const TestTarget> shots,
                           const std::vector<std::uint8_t>& camera_module,
                           std::span<const std::uint8_t> battle_module, std::ostream& out);

// The same over the archive's own modules and the tool's shot list.
void verify_camera_records(const std::filesystem::path& archive, std::ostream& out);

// The viewer's clock, in shot frames.
struct ViewerClock {
    float time = 0;
    bool paused = false;

    bool operator==(const ViewerClock&) const = default;
};

enum class ViewerKey { none, quit, pause, rewind, back, forward };

// The viewer reads keys by where they sit, not by what they are bound to.
ViewerKey viewer_key(SDL_Scancode scancode);

// Applies one key; a step lands on a whole frame inside the shot and pauses.
void press_viewer_key(ViewerClock& clock, ViewerKey key, float duration);

// The time step of one frame: nothing while paused, else the elapsed seconds
// up to a tenth of a second.
float viewer_time_step(const ViewerClock& clock, float elapsed);

// Moves the clock by one frame's step at 30 shot frames a second, wrapping at
// the end; a probe always shows the middle of the shot.
void advance_viewer_clock(ViewerClock& clock, float step, float duration, bool probe);

// Reads "x,y,z,yaw,pitch,focal" into the camera the way the C library's
// scanner reads six floats on the C locale: leading values are stored even
// when later ones are missing. Returns how many were read; the free camera is
// used only when that is six.
int read_developer_view(const char* text, FieldCamera& camera);
