#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "support/byte_writer.hpp"
#include "support/room_writer.hpp"

namespace test_support {

// One 48-byte light record: u16 at 2 (0 for light 0, 1 for the others), i16
// at 4 (-1), colour bytes at 8, 9, 10, quaternion x, y, z, w (f32) at 24..36,
// f32 at 40; the other bytes zero.
struct LightRecord {
    std::uint16_t kind = 1;
    std::int16_t marker = -1;
    std::array<std::uint8_t, 3> color{};
    std::array<float, 4> rotation{0, 0, 0, 1};
    float value = 0;
};

// One 32-byte actor record: u16 kind at 0, u16 clip id at 2 (i16 -1 for
// none), a 28-byte transform (translation x, y, z; quaternion x, y, z, w) at 4.
struct ActorRecord {
    std::uint16_t kind = 0;
    std::int16_t clip = -1;
    std::array<float, 3> translation{};
    std::array<float, 4> rotation{0, 0, 0, 1};
};

// One 8-byte effect record: u16 first frame, u16 end frame, i16 kind, two
// zero bytes. Caption records have the same shape: message, first, end.
struct EffectRecord {
    std::uint16_t first = 0;
    std::uint16_t end = 0;
    std::int16_t kind = 0;
};
struct CaptionRecord {
    std::uint16_t message = 0;
    std::uint16_t first = 0;
    std::uint16_t end = 0;
};

// The 12 bytes of a music record: track, frame, an unused u16, start volume,
// end volume, fade length.
using MusicRecord = std::array<std::uint16_t, 6>;

// A scene member. Header: u32 scene number at 0, u32 member length at 4, u16
// frame count at 8, u16 counts of actor records at 10, lights at 12, captions
// at 18, effects at 22 and sound records at 26; u32 offsets of the camera
// block at 32, actor records at 40, lights at 44, captions at 56, effects at
// 64 and the sound table at 72 (the header is 76 bytes, the other bytes zero).
// Then the camera block (42 bytes padded to 44: a 28-byte transform, f32 near
// at 28, four zero bytes, f32 field of view at 36, u16 camera clip id at 40),
// the actor records, lights, captions, effects, and the sound table (record 0
// is {u16 ADX number, u16 0} padded to 12 bytes, then the music records).
struct SceneMember {
    std::uint32_t scene = 0;
    std::uint16_t frames = 100;
    std::array<float, 3> camera_translation{};
    std::array<float, 4> camera_rotation{0, 0, 0, 1};
    float near = 0.5f;
    float fov = 45;
    std::uint16_t camera_clip = 1;
    std::vector<ActorRecord> actors;
    std::vector<LightRecord> lights{LightRecord{0}};
    std::vector<CaptionRecord> captions;
    std::vector<EffectRecord> effects;
    std::uint16_t adx = 73;
    std::uint16_t adx_second = 0;  // must be 0
    std::vector<MusicRecord> music;
    // Counts stored in place of the real ones.
    std::optional<std::uint16_t> light_count;
    std::optional<std::uint16_t> sound_count;

    Bytes bytes() const;
};

// A scene container: an MRG container of scene members (each carries its own
// length at 4).
Bytes scene_container(const std::vector<SceneMember>& members);

// Entry 2's tables the scene constructor reads.
// Clip table (536264): u16 archive entry per clip id.
void set_clip_entry(Entry2Writer& entry2, std::uint32_t clip_id, std::uint16_t entry);
// Fade table (541552): {step, red, green, blue} per fade kind 0..19.
void set_fade(Entry2Writer& entry2, std::uint32_t kind, std::array<std::uint8_t, 4> colour);
// Gradient table (541116): 20 bytes per kind 31..50 from kind 31 on: 16 colour
// bytes, then u32 additive flag.
void set_gradient(Entry2Writer& entry2, std::uint32_t kind, const std::array<std::uint8_t, 16>& colours,
                  std::uint32_t additive);
// Character model table (544894): u16 archive entry per kind below 10000; the
// two late kinds 21107, 21108 at 461732 + 4 x kind.
void set_character_entry(Entry2Writer& entry2, std::uint32_t kind, std::uint16_t entry);
// Staged-shot placements (522480): 32 bytes each, f32 x, y, z at 0, 4, 8, four
// zero bytes, quaternion x, y, z, w at 16..28.
void set_shot_placement(Entry2Writer& entry2, std::uint32_t index, std::array<float, 3> position,
                        std::array<float, 4> rotation);

// A clip file as the clip tables name it: an MRG container whose first member
// is a model file with the clip's number at 22 and the clip in its animation
// section.
Bytes clip_file(std::uint16_t number, const Bytes& animation_chunk);

// An MRG container of one member whose u32 at 12 (bytes a model file leaves
// unused) is set to the member's length, as the first member of such files
// carries it.
Bytes single_member(const Bytes& member);

// An opacity-track file: u32 entry count at 12, u32 offset of the entries at
// 16, u32 offset of the keys at 20; entries of 6 bytes {u16 node id; u16 first
// key; u16 key count}; keys of 4 bytes {u16 frame; u16 alpha 0..255}.
struct AlphaEntry {
    std::uint16_t node_id = 0;
    std::uint16_t first = 0;
    std::uint16_t count = 0;
};
Bytes alpha_track_file(const std::vector<AlphaEntry>& entries,
                       const std::vector<std::pair<std::uint16_t, std::uint16_t>>& keys);

// An overlay timeline: u32 2 at 8 (`version`), u32 offset H of the header at
// 12, u32 offset of the keys at 16; header: i32 x at H + 4, y at H + 8, u32
// picture width at H + 12, height at H + 16; keys of 12 bytes, i16 frame at
// 0 and the alpha byte at 9, ended by a key of frame -1.
struct OverlayTimeline {
    std::uint32_t version = 2;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::pair<std::int16_t, std::uint8_t>> keys;

    Bytes bytes() const;
};

// A scene's set: an MRG container whose first member is a model file with a
// one-texture dictionary ("set") and a World of one triangle.
Bytes set_model();

// An actor's model file in an MRG container: a dictionary of one texture
// ("skin"), a clump of `frames` frames (a chain, frame k under k - 1; frame
// k carries HAnim node id `first_node` + k, and frame 0 the hierarchy list
// node id -> k for every frame) with one rigid native triangle on frame 0
// when `triangle` is set, and `kind` at 32. The rotation of every frame after
// the first is `scale` times the identity (1: rigid frames).
Bytes actor_model(std::uint32_t frames, std::uint16_t kind = 0, bool triangle = true,
                  std::uint32_t first_node = 1, float scale = 1);
// The frames of `actor_model(frames)` with `geometry` (a Geometry chunk whose
// material 0 is textured "skin") on frame 0 and `dictionary` holding "skin".
Bytes actor_model(std::uint32_t frames, const Bytes& geometry, const Bytes& dictionary);

// The entries of one whole story scene and one staged shot, for end-to-end
// runs, fuzzing and benchmarks:
// - cinema 0 (scene 0, container 17311): camera clip 1 (entry 20001), the set
//   19021, `characters` characters of kind 5 (model 20010, 20 frames and one
//   triangle) playing clip 7 (entry 20002), two captions (event messages 0
//   and 1), a fade and music track 1 at frame 0;
// - cinemas 1 to 3 (scenes 1 to 3, members 1 to 3 of the same container):
//   the same set, camera and lights, no actors or effects, `opening_scene_frames` long,
//   six captions each, on event messages 2 to 7, 8 to 13 and 14 to 19, the
//   k-th from frame 10 + 40 k to 40 + 40 k; scene 2 plays music track 2 from
//   frame 100;
// - cinema 9 (staged shot): placement 16, models 19762 and 19786 and clip
//   5852 (entry 20773);
// - entry 2 with the tables both read (`scene_disc_tables`).
inline constexpr std::array<std::uint16_t, 4> opening_scene_frames{60, 620, 610, 400};
std::map<std::int64_t, Bytes> scene_disc_entries(std::uint32_t characters = 1);

// The scene audio of cinemas 0 to 3, entries 17049 to 17052: each a tenth of
// a second of 48 kHz stereo tone (`test_tone`) in ADX, to be stored as it is
// (the audio is read straight from the archive, never SD0-encoded).
std::map<std::int64_t, Bytes> scene_voice_entries();

// Writes the entry-2 tables of `scene_disc_entries` into `entry2`.
void scene_disc_tables(Entry2Writer& entry2);

// The staged shots the frame builds for dialogue, with their default clips
// (two seconds, 60 frames): scene 8 (placement 22, models 19764 and 19822,
// clip 8948 in entry 23797), 10 and 12 (models 19762 and 19786, clips 5876
// and 5865 in entries 20797 and 20786), 9 (clip 5852, entry 20773), 11
// (models 19766 and 19788, clip 6024 in entry 20941), 16 (models 19770 and
// 19797) and 31 (models 19764 and 19794), both through entry 2's clip table
// to clip 5876; and the first staged pose, 5968 (entry 20886), that a page
// puts its town figure in. Every model is `actor_model(20)`.
std::map<std::int64_t, Bytes> staged_scene_entries();

// Their entry-2 tables: placement 22 and the clip table's entry for 5876.
void staged_scene_tables(Entry2Writer& entry2);

}  // namespace test_support

namespace test_support {

// One entry of a face block: u16 node id at 0, u16 data offset D at 4, kind
// byte at 6 (0 = rotation), key byte k at 7; its values n = 1..4 are i16 at
// D + 2k + 2n, as value x 16384.
struct FaceEntry {
    std::uint16_t node_id = 0;
    std::uint8_t kind = 1;
    std::array<float, 4> values{};
};

// The face animation entry (18412): u32 member count at 8, member offsets at
// 12 + 4i; a first member that is not the face member, then the "FAC" member
// ("FAC" and a zero byte, u32 length at 4, the offset of face f's block at 12 +
// 4 (f - 4900)). A block: "FACEANIM", u16 entry count (21) at 12, entries of
// 8 bytes from 16, then the values (key 1 for every entry, so a value area of
// 12 bytes each), and u32 block length at 8. Faces 4900 to 4917 get blocks;
// `blocks` gives the entries of the first ones, the rest are copies of the
// first.
Bytes face_animation_entry(const std::vector<std::vector<FaceEntry>>& blocks);

}  // namespace test_support
