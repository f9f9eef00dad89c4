#pragma once

// Cinemas: staged scenes with their own room, animated actors, a camera track,
// captions, music cues, screen effects and 2D overlays, keyed by a frame
// number at 30 frames a second; and the clip sampler every animated thing of
// the field shares. The stages that build and pose a Cinema, and the MRG and
// matrix readers other units share, are in cinema/, one internal header each.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "data/atlas.hpp"
#include "field/room.hpp"
#include "platform/math.hpp"

namespace field {

namespace detail {
struct EntryReader;
}

// The key a track holds at `time`: its neighbours interpolated (rotation over
// the shorter arc, translation linearly), the ends held, never extrapolated; a
// NaN time gives the last key. Every sampler of clips shares this rule.
Key interpolate_key(std::span<const Key> track, float time);

// The track at `time` as a matrix: the interpolated rotation, then its
// translation. Allocates nothing: it runs for every node every frame.
platform::Matrix4 sample_track(std::span<const Key> track, float time);

struct NodePose {
    std::array<float, 4> rotation{0, 0, 0, 1};  // quaternion x, y, z, w
    std::array<float, 3> translation{};

    bool operator==(const NodePose&) const = default;
};

// One frame of an actor's skeleton.
struct ActorFrame {
    std::int32_t parent = -1;   // -1 for a root, else an earlier frame
    std::int32_t track = -1;    // clip track (HAnim hierarchy index), -1 = none
    platform::Matrix4 rest;     // the frame-list matrix
    std::int32_t node_id = -1;  // HAnim node id, -1 = none
    std::array<float, 3> eye_scale{1, 1, 1};

    bool operator==(const ActorFrame&) const = default;
};

// Four weight words as the packet data stores them. A word whose low byte is
// 0 is unused; otherwise bits 2..7 hold the skin bone + 1 and the word with
// its low byte cleared is the weight as an f32.
struct WeightSet {
    std::array<std::uint32_t, 4> words{};

    bool operator==(const WeightSet&) const = default;
    auto operator<=>(const WeightSet&) const = default;
};

// One animated model of a Cinema. Its block of the Cinema's palette starts at
// `node_base`: one entry per frame, then one per weight set.
struct Actor {
    // Three sets of 20 face poses (current, blend start, target); entry j of a
    // set serves the frame whose node id is j + 6.
    std::array<NodePose, 60> poses{};
    std::int32_t face_id = 0;  // 0 = no face animation
    float face_blend = 0;
    std::vector<ActorFrame> frames;
    std::vector<platform::Matrix4> inverse_binds;  // one per skin bone
    std::vector<std::int32_t> bone_frames;         // skin bone -> frame, -1 = none
    std::vector<WeightSet> weight_sets;
    platform::Matrix4 placement;  // all zero until a constructor places the actor
    Clip clip;
    std::uint64_t node_base = 0;

    // Writes the actor's frame matrices and blended skin matrices at `time`
    // seconds into its block of `palette`.
    void sample(float time, std::vector<platform::Matrix4>& palette) const;
};

struct CaptionCue {
    std::int32_t message = 0;  // index in the scene's message table
    std::int32_t first = 0;    // first frame shown
    std::int32_t end = 0;      // first frame no longer shown

    bool operator==(const CaptionCue&) const = default;
};

struct OverlayKey {
    std::int32_t frame = 0;
    std::int32_t alpha = 0;  // 0..255

    bool operator==(const OverlayKey&) const = default;
};

// A 2D picture drawn over the scene at a canvas position, its alpha keyed by
// frame.
struct Overlay {
    std::int32_t x = 0;
    std::int32_t y = 0;
    Atlas picture;
    std::vector<OverlayKey> keys;

    bool operator==(const Overlay&) const = default;
};

// A full-screen fade (kinds 0..19: step, red, green, blue), a colourless
// effect (20..22) or a corner gradient (31..50: four RGBA colours).
struct ScreenEffect {
    std::int32_t first = 0;
    std::int32_t end = 0;  // active while first <= frame < end
    std::int32_t kind = 0;
    std::array<std::uint8_t, 16> colors{};
    std::uint32_t additive = 0;

    bool operator==(const ScreenEffect&) const = default;
};

// The 12 bytes of a music record, copied whole.
struct MusicCue {
    std::uint16_t track = 0;
    std::uint16_t frame = 0;  // fires once the current frame reaches it
    std::uint16_t unused = 0;
    std::uint16_t start_volume = 0;
    std::uint16_t end_volume = 0;
    std::uint16_t fade_length = 0;

    bool operator==(const MusicCue&) const = default;
};
static_assert(sizeof(MusicCue) == 12);

struct AlphaKey {
    std::uint32_t frame = 0;
    float alpha = 0;  // 0..1

    bool operator==(const AlphaKey&) const = default;
};

// The opacity of one palette entry keyed by frame; keys in non-decreasing
// frame order. A track without keys leaves the opacity alone.
struct AlphaTrack {
    std::uint64_t index = 0;
    std::vector<AlphaKey> keys;

    bool operator==(const AlphaTrack&) const = default;
};

struct EmitterValue {
    float threshold = 0;      // fraction of the shown part of a cycle
    std::uint32_t value = 0;  // an f32 bit pattern, passed on unchanged

    bool operator==(const EmitterValue&) const = default;
};

struct EmitterSwitch {
    std::int32_t frame = 0;
    std::uint8_t on = 0;

    bool operator==(const EmitterSwitch&) const = default;
};

// One particle: the palette entry it writes and how it moves, cycles and
// switches from frame to frame.
struct Emitter {
    std::uint64_t slot = 0;
    std::uint64_t parent_slot = 0;  // 0 = none
    std::array<float, 3> origin{};
    std::array<float, 3> velocity{};  // units a second
    std::array<float, 3> offset{};
    std::int32_t length = 0;  // frames shown a cycle; 0 = not animated
    std::int32_t period = 0;  // frames a cycle
    std::int32_t start = 0;   // frame of the first cycle
    std::vector<EmitterValue> values;
    std::vector<EmitterSwitch> switches;

    bool operator==(const Emitter&) const = default;
};

// A staged scene. Built by its constructors, posed by `sample` (a whole
// scene) or by `stageActor`, `expression` and `town_pose` (single figures).
// Held through an owning pointer; a refresh builds the new one first.
struct Cinema {
    // The part the scene's players share.
    struct Data {
        std::vector<Actor> actors;
        platform::Matrix4 placement;  // camera block transform or staged-shot placement
        Clip camera_clip;             // its first track is the camera
        std::vector<AlphaTrack> alpha_tracks;
        std::vector<Emitter> emitters;       // one per particle
        std::vector<std::uint64_t> palette;  // the cast palette of a room Cinema
        std::int32_t pose_clip = -1;         // staged pose or room clip now loaded
        float pose_time = 0;                 // seconds played on it
        std::array<std::array<float, 3>, 4> light_directions{};
    };

    std::shared_ptr<Data> data;
    Room room;
    std::vector<CaptionCue> cues;
    std::vector<Overlay> overlays;
    std::vector<ScreenEffect> effects;
    std::vector<MusicCue> music;
    std::int32_t frame = 0;
    std::int32_t frame_count = 0;
    std::int32_t voice = 0;  // archive entry of the scene's ADX track
    float near = 0;
    platform::Matrix4 camera_pose;
    platform::Matrix4 camera;             // camera_pose x the placement of `data`
    std::vector<platform::Matrix4> skin;  // the palette: bone b > 0 uses entry b - 1

    // The empty state both constructors begin from: fresh shared data, an
    // empty room, no lists.
    Cinema();

    // A story scene from its scene container, or a staged shot built from
    // tables (`shot_index` -1 and `shot_clip` 0 for their defaults).
    Cinema(const std::filesystem::path& archive, const std::filesystem::path& mods, int cinema_number,
           int shot_index, int shot_clip);
    // The same over entries read through (or put in place by) `entries`.
    Cinema(detail::EntryReader&& entries, int cinema_number, int shot_index, int shot_clip);

    // The player's figure (and, with marker 0, the town's people) in a copy of
    // a loaded room; a non-zero marker places the figure at that arrival
    // marker.
    Cinema(const std::filesystem::path& archive, const std::filesystem::path& mods, const Room& source,
           int marker);
    Cinema(detail::EntryReader&& entries, const Room& source, int marker);

    Cinema(const Cinema&) = delete;
    Cinema& operator=(const Cinema&) = delete;
    Cinema(Cinema&&) = default;
    Cinema& operator=(Cinema&&) = default;
    ~Cinema() = default;

    // Poses the whole scene at a frame number (frame / 30 seconds): opacity
    // tracks, camera, lights, actors, the change into camera space and the
    // particles. Allocates nothing after the first call.
    void sample(float frame_number);

    // Swaps the first actor's clip to staged pose `pose` (read once per swap)
    // and writes its pose into `out`.
    void stageActor(const std::filesystem::path& archive, const std::filesystem::path& mods,
                    std::int32_t pose, float dt, std::vector<platform::Matrix4>& out);
    void stageActor(detail::EntryReader& entries, std::int32_t pose, float dt,
                    std::vector<platform::Matrix4>& out);

    // Blends the last actor's face towards face animation `face` (0 = none).
    void expression(const std::filesystem::path& archive, const std::filesystem::path& mods,
                    std::int32_t face, float dt);
    void expression(detail::EntryReader& entries, std::int32_t face, float dt);

    // Places the first actor at the walker, poses it on room clip
    // `clip_index` (looping with the walk's phase, or played once in some
    // rooms) and every further actor on its own loop, into `out`.
    void town_pose(const Point& position, float yaw, std::int32_t clip_index, float phase, float dt,
                   std::vector<platform::Matrix4>& out);
};

}  // namespace field
