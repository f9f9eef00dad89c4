#pragma once

// Loaders of cinemas: what the game calls. Their stages, and the MRG and
// matrix readers other units share, are in cinema/, one internal header each.

#include <span>

#include "field/room.hpp"
#include "platform/math.hpp"

namespace field {

// The key a track holds at `time`: its neighbours interpolated (rotation over
// the shorter arc, translation linearly), the ends held, never extrapolated; a
// NaN time gives the last key. Every sampler of clips shares this rule.
Key interpolate_key(std::span<const Key> track, float time);

// The track at `time` as a matrix: the interpolated rotation, then its
// translation. Allocates nothing: it runs for every node every frame.
platform::Matrix4 sample_track(std::span<const Key> track, float time);

}  // namespace field
