#pragma once

// Actor models: a clump's frame hierarchy, geometry and skin loaded into a
// Cinema. Triangles go to the Cinema's room with bones that name entries of
// its palette; the actor keeps its frames, inverse binds and weight sets.

#include "field/cinema.hpp"
#include "field/field_scene/span_readers.hpp"

namespace field::detail {

// The texture and clump sections of a model file, through `load_clump`
// without frame passes.
void load_actor(Cinema& cinema, Actor& actor, ByteSpan model_file);

// Textures, frames, geometry and skin of one Clump payload. With
// `frame_passes` every rigid mesh takes its frame's material pass.
void load_clump(Cinema& cinema, Actor& actor, ByteSpan textures, ByteSpan clump, bool frame_passes);

// The frame hierarchy alone: `node_base`, frames and bone map, and the
// palette grown by one entry per frame.
void load_nodes(Cinema& cinema, Actor& actor, ByteSpan clump);

}  // namespace field::detail
