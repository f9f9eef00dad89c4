#pragma once

// Scene construction: what the stages that build one scene (its actors,
// overlays and characters, its props, staged shots) share.

#include <array>
#include <cstdint>

#include "field/cinema.hpp"
#include "field/field_scene/entries.hpp"
#include "field/field_scene/span_readers.hpp"

namespace field::detail {

// One story scene: the container entry and member of its scene member, its
// ADX number (the sound table names it too) and its set model entry.
struct SceneRow {
    std::int32_t scene;
    std::uint32_t container;
    std::uint32_t member;
    std::uint32_t adx;
    std::uint32_t set;
};

// Where each scene's member lies, its sound track and its set model.
inline constexpr std::array<SceneRow, 40> scene_rows = {{
    {0, 17311, 0, 73, 19021},   {1, 17311, 1, 74, 19021},   {2, 17311, 2, 75, 19021},
    {3, 17311, 3, 76, 19021},   {4, 17312, 0, 77, 19047},   {5, 17313, 0, 78, 19059},
    {6, 17332, 0, 79, 19073},   {7, 17332, 1, 80, 19073},   {8, 17343, 0, 81, 19087},
    {9, 17344, 0, 82, 19097},   {10, 17345, 0, 83, 19107},  {11, 17334, 0, 84, 19110},
    {12, 17335, 0, 86, 19115},  {13, 17336, 0, 87, 19131},  {14, 17333, 0, 88, 19149},
    {15, 17284, 0, 89, 19155},  {16, 17285, 0, 90, 19163},  {17, 17286, 0, 91, 19173},
    {18, 17287, 0, 92, 19178},  {19, 17346, 0, 93, 19184},  {20, 17296, 0, 94, 19189},
    {21, 17297, 0, 95, 19201},  {22, 17290, 0, 96, 19214},  {23, 17320, 0, 97, 19228},
    {24, 17288, 0, 98, 19237},  {25, 17302, 0, 99, 19246},  {26, 17303, 0, 100, 19269},
    {27, 17304, 0, 101, 19291}, {28, 17338, 0, 102, 19319}, {29, 17339, 0, 103, 19332},
    {31, 17321, 0, 104, 19360}, {32, 17322, 0, 105, 19385}, {33, 17323, 0, 106, 19392},
    {34, 17324, 0, 107, 19396}, {35, 17325, 0, 108, 19406}, {36, 17326, 0, 109, 19413},
    {37, 17341, 0, 103, 19418}, {38, 17337, 0, 110, 19432}, {39, 17289, 0, 111, 19441},
    {40, 17347, 0, 112, 19449},
}};

struct SceneBuild {
    EntryReader& entries;
    ByteSpan entry2;  // the field data tables, read once a construction
    std::int32_t scene = 0;
    std::int32_t cinema_number = 0;
};

// The bytes of an archive entry for this construction.
ByteSpan load_bytes(SceneBuild& build, std::int64_t entry);

// A camera or actor clip named by id through entry 2's clip table.
Clip clip_by_id(SceneBuild& build, std::uint32_t id);

// The archive base of the kind table (kinds 10055..10074), or 0 for any other
// kind; `next_kind_base` gives the entry after a kind's own.
std::uint32_t kind_base(std::uint32_t kind);
std::uint32_t next_kind_base(std::uint32_t kind);

// One 32-byte actor record at `record` of the scene member, by its kind.
void scene_actor(Cinema& cinema, SceneBuild& build, ByteSpan member, std::uint64_t record);

// Whether a record of this kind is a prop, and the prop itself.
bool is_prop(std::uint32_t kind);
void scene_prop(Cinema& cinema, SceneBuild& build, ByteSpan member, std::uint64_t record);

// The two-actor staged shot of a cinema number that has no scene container.
void staged_shot(Cinema& cinema, SceneBuild& build, std::int32_t shot_index, std::int32_t shot_clip);

}  // namespace field::detail
