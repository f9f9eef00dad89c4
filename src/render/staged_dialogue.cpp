/*
 * Decides whether a story message in a given room is told through a staged scene, and which scene
 * container a staged kind uses. Lookup runs in two passes over constant tables: the fixed rows,
 * which map a room set and a message id to a preset key, come first, then the staged rows, whose
 * matching id ranges take their key from the event itself. A room set is an inclusive room range
 * walked in a fixed step. Kinds map to scene numbers through a short table with a catch-all.
 */
#include "render/staged_dialogue.hpp"

#include <limits>
#include <span>

namespace {

// Rooms first to last, every `step`th: odd-numbered rows of rooms come in
// steps of 2.
struct RoomSet {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    std::uint32_t step = 1;

    // The subtraction only runs once `room >= first` has passed, so it cannot wrap. `step` must be
    // at least 1; every table entry uses 1 or 2. For example, {18179, 18183, 2} holds 18179, 18181
    // and 18183 but not 18180.
    bool holds(std::uint32_t room) const {
        return room >= first && room <= last && (room - first) % step == 0;
    }
};

struct IdRange {
    std::int32_t first = 0;
    std::int32_t last = 0;
};

// Rooms whose messages in any listed inclusive id range are staged with the event's own key.
struct StagedRows {
    RoomSet rooms;
    std::span<const IdRange> ids;
};

// Rooms whose listed message ids are staged under one preset key, whatever the event carries.
struct FixedRows {
    RoomSet rooms;
    StagedKey key;
    std::span<const std::int32_t> ids;
};

// Holds every room id, so the `everywhere` ranges apply in any room.
constexpr RoomSet every_room{0, std::numeric_limits<std::uint32_t>::max(), 1};

constexpr IdRange everywhere[] = {
    {634, 660},   {710, 724},   {726, 754},   {756, 778},   {780, 793},   {798, 810},
    {827, 854},   {856, 875},   {877, 905},   {1002, 1016}, {1074, 1081}, {1191, 1209},
    {1217, 1306}, {1349, 1371}, {1506, 1519}, {1522, 1527}, {1533, 1543}, {1545, 1598},
    {1603, 1629}, {1631, 1634}, {1792, 1796}, {1798, 1815}, {1843, 1845}, {1847, 1868},
};
constexpr IdRange room_4[] = {{295, 320}, {323, 324}, {395, 408}, {410, 412}, {446, 453}};
constexpr IdRange room_18197[] = {{325, 333}};
constexpr IdRange room_18199[] = {{334, 348}};
constexpr IdRange rooms_18179[] = {{599, 602}, {607, 625}, {627, 633}};
constexpr IdRange rooms_18025[] = {{454, 495}, {501, 515}};
constexpr IdRange rooms_18639[] = {{545, 596}};

constexpr StagedRows staged_rows[] = {
    {every_room, everywhere},         {{4, 4, 1}, room_4},
    {{18197, 18197, 1}, room_18197},  {{18199, 18199, 1}, room_18199},
    {{18179, 18183, 2}, rooms_18179}, {{18025, 18039, 2}, rooms_18025},
    {{18639, 18645, 2}, rooms_18639},
};

// Preset keys in the (kind, second, third) order of StagedKey.
constexpr StagedKey k1{1, 18, 5852};
constexpr StagedKey k3{3, 9, 6024};
constexpr StagedKey k12{12, 0, 6803};
constexpr StagedKey k39{39, 22, 8948};
constexpr StagedKey k47{47, 0, 9550};

constexpr std::int32_t room_4_k1[] = {58,  92,  95,  97,  98,  101, 103, 118, 120,
                                      122, 125, 127, 128, 131, 133, 134, 136, 138};
constexpr std::int32_t room_4_k3[] = {59, 61, 63, 65, 93, 94, 96, 99, 100, 102, 119, 121, 126, 130, 132};
constexpr std::int32_t room_4_k12[] = {60, 62, 64, 66, 67};
constexpr std::int32_t room_4_k47[] = {129, 135, 137, 139};
constexpr std::int32_t barracks_k3[] = {155, 157, 161};
constexpr std::int32_t barracks_k1[] = {156, 158, 159, 160, 162, 163, 165, 167, 169};
constexpr std::int32_t barracks_k39[] = {164, 166, 168, 170};
constexpr std::int32_t hangar_k3[] = {244};

constexpr RoomSet odd_17953{17953, 17979, 2};
// Each room set and key gets its own row, so a room can be checked against several keys in turn.
constexpr FixedRows fixed_rows[] = {
    {{4, 4, 1}, k1, room_4_k1},     {{4, 4, 1}, k3, room_4_k3},         {{4, 4, 1}, k12, room_4_k12},
    {{4, 4, 1}, k47, room_4_k47},   {odd_17953, k3, barracks_k3},       {odd_17953, k1, barracks_k1},
    {odd_17953, k39, barracks_k39}, {{18173, 18177, 2}, k3, hangar_k3},
};

struct KindScene {
    std::int32_t kind;
    std::int32_t scene;
};
constexpr KindScene kind_scenes[] = {
    {1, 9},   {2, 29},  {3, 11}, {4, 36},    {5, 35},  {7, 1007}, {8, 39},  {9, 31},
    {11, 46}, {25, 40}, {39, 8}, {42, 1042}, {43, 33}, {44, 37},  {47, 21}, {59, 30},
};
constexpr std::int32_t other_kinds_scene = 16;

}  // namespace

std::optional<StagedKey> staged_dialogue_key(std::uint32_t room_id, const EventRecord& event) {
    const std::int32_t id = event.message_id;
    // Fixed rows are searched first and win over any staged range. In room 4, message 58 gives k1
    // even where a staged range might also cover it.
    for (const FixedRows& rows : fixed_rows) {
        if (!rows.rooms.holds(room_id)) continue;
        for (const std::int32_t fixed : rows.ids)
            if (fixed == id) return rows.key;
    }
    // The first row whose rooms and range both match wins. Room 18181 with message 600 falls in
    // {599, 602} and takes the event's key, while room 18180 fails the step-2 test.
    for (const StagedRows& rows : staged_rows) {
        if (!rows.rooms.holds(room_id)) continue;
        for (const IdRange& range : rows.ids)
            if (id >= range.first && id <= range.last)
                return StagedKey{event.value, event.presentation[11], event.presentation[1]};
    }
    return std::nullopt;
}

std::int32_t staged_scene_number(std::int32_t kind) {
    // A linear scan where the first matching row gives the scene; an unlisted kind such as 6 falls
    // through to 16.
    for (const KindScene& row : kind_scenes)
        if (row.kind == kind) return row.scene;
    return other_kinds_scene;
}
