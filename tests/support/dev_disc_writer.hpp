#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "support/snr1_writer.hpp"

namespace test_support {

// The program modules the developer tools read, as small SNR1 modules.

// Sound module (archive entry 10): the track table, a u16 archive entry per
// track number (0xFFFF = no track), lies at byte 18800 and is exported as
// "sndFileTbl"; "SndTest_Start" is exported too.
inline constexpr std::uint32_t sound_table_offset = 18800;
// `tracks[t]` is the entry of track t; tracks past the list are 0xFFFF.
Snr1Writer sound_module(const std::vector<std::uint16_t>& tracks);

// Camera module (archive entry 9): 360 battle-camera records of 44 bytes from
// byte 1,009,224; a record's u16 at 0 marks it present unless 0 or 0xFFFF, its
// u16 at 2 is 0 for a world shot and other for a relative one, its i32 at 40
// the length in frames. Exports "SEC_StartCameraTest" and
// "STST_StartSentoTest".
inline constexpr std::uint32_t shot_records_offset = 1'009'224;
// For a battle camera shot the record also holds, at 0, the archive entry of
// its camera clip (the `present` word); at 4, 8 and 12 the position as three
// f32; at 16 the rotation quaternion as four f32; at 32 the field of view in
// degrees (f32); at 36 and 38 the near and far planes (i16); the length at 40
// is the shot's duration.
struct ShotRecord {
    std::uint32_t index = 0;
    std::uint16_t present = 1;
    std::uint16_t relative = 0;
    std::int32_t frames = 0;
    std::array<float, 3> position{};
    std::array<float, 4> rotation{};
    float fov = 0;
    std::int16_t near = 0;
    std::int16_t far = 0;
};
Snr1Writer camera_module(const std::vector<ShotRecord>& shots);

// Field module (archive entry 8): "FMAP_glb_map2fileId", a u16 room id per
// map number 0 to 656, and "num2mapname", 710 records of 8 bytes: a 32-bit
// address of the map's name (filled in through a type-2 relocation of the
// address field) and the u32 map number. Exports "FMAP_haichi" too.
inline constexpr std::uint32_t map_room_ids_offset = 0x100;
inline constexpr std::uint32_t map_names_offset = 0x800;
inline constexpr std::uint32_t map_name_text_offset = map_names_offset + 710 * 8;
struct MapName {
    std::uint32_t map = 0;      // map number of the record
    std::uint16_t room_id = 0;  // entry of FMAP_glb_map2fileId for the map (when below 657)
    std::string name;           // stored zero-terminated after the tables
};
// Record i of "num2mapname" holds names[i].
Snr1Writer field_module(const std::vector<MapName>& names);

}  // namespace test_support
