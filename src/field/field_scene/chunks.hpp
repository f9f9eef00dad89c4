#pragma once

// The chunk walker: a model stream is a run of {u32 type, u32 length, u32
// version} headers, each followed by its payload, which may itself be such a
// run.

#include <cstdint>
#include <vector>

#include "field/field_scene/span_readers.hpp"

namespace field::detail {

// Chunk type ids of the streams the loaders walk.
namespace chunk_id {
inline constexpr std::uint32_t struct_data = 0x01;
inline constexpr std::uint32_t string = 0x02;
inline constexpr std::uint32_t extension = 0x03;
inline constexpr std::uint32_t texture = 0x06;
inline constexpr std::uint32_t material = 0x07;
inline constexpr std::uint32_t material_list = 0x08;
inline constexpr std::uint32_t atomic_section = 0x09;
inline constexpr std::uint32_t plane_section = 0x0A;
inline constexpr std::uint32_t world = 0x0B;
inline constexpr std::uint32_t frame_list = 0x0E;
inline constexpr std::uint32_t geometry = 0x0F;
inline constexpr std::uint32_t clump = 0x10;
inline constexpr std::uint32_t atomic = 0x14;
inline constexpr std::uint32_t texture_native = 0x15;
inline constexpr std::uint32_t texture_dictionary = 0x16;
inline constexpr std::uint32_t geometry_list = 0x1A;
inline constexpr std::uint32_t anim_animation = 0x1B;
inline constexpr std::uint32_t skin = 0x116;
inline constexpr std::uint32_t hanim = 0x11E;
inline constexpr std::uint32_t user_data = 0x11F;
inline constexpr std::uint32_t particles = 0x130;
inline constexpr std::uint32_t bin_mesh = 0x50E;
inline constexpr std::uint32_t native_data = 0x510;
}  // namespace chunk_id

// Payloads of every chunk of `type` at the top level of `bytes`, in order.
std::vector<ByteSpan> chunks(ByteSpan bytes, std::uint32_t type);

// The payload of the single chunk of `type`; the room-data error at the given
// position when there is not exactly one.
ByteSpan chunk(ByteSpan bytes, std::uint32_t type, Position position = Position::current());

}  // namespace field::detail
