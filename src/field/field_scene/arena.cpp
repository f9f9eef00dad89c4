/*
 * Builds the 3D room of a battle from archive entries chosen by the arena number: the map record,
 * the world, the backdrop colours, party and enemy models, the shared clips, and standing
 * positions and camera shots from the battle module. The model directory in the executable beside
 * the archive turns each slot's six model words into archive entries, and it is read only when a
 * set-up is given. Nodes are appended in a fixed order (player, party members, then enemies), and
 * the room records the first node of each member as it goes.
 */
#include "field/field_scene/arena.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <optional>
#include <stdexcept>

#include "field/field_scene.hpp"
#include "field/field_scene/battle_shots.hpp"
#include "field/field_scene/chunks.hpp"
#include "field/field_scene/clump.hpp"
#include "field/field_scene/suit.hpp"
#include "field/field_scene/textures.hpp"
#include "field/field_scene/world.hpp"
#include "platform/file_names.hpp"
#include "platform/math.hpp"

namespace field {

namespace detail {

namespace {

constexpr std::uint32_t map_magic = 0x0050'414D;   // "MAP" and a zero byte
constexpr std::uint32_t lfd_magic = 0x0044'464C;   // "LFD" and a zero byte
constexpr std::uint32_t snr1_magic = 0x3152'4E53;  // "SNR1"
constexpr std::int32_t test_arena = 42;
// Marks an empty model word, and an absent party member or enemy slot.
constexpr std::uint16_t empty = 0xFFFF;

constexpr char executable_name[] = "CORE_417.26";
constexpr std::uint64_t directory_offset = 1'601'664;
constexpr std::uint64_t directory_entries = 412;
// 412 four-byte slots, 1648 bytes; any shorter read is rejected.
constexpr std::uint64_t directory_size = 4 * directory_entries;
// Directory indices below this are jointed Vectorframes, the rest rigid models.
constexpr std::uint16_t first_rigid_index = 268;
// Rigid models whose three-member container brings an extra model.
constexpr std::array<std::uint16_t, 6> extra_model_indices = {288, 293, 295, 297, 300, 315};
// The rigid model at this index needs a third dictionary, taken from this archive entry.
constexpr std::uint16_t third_dictionary_index = 297;
constexpr std::int64_t third_dictionary_entry = 16163;

// This container holds the room clip and extra clips 7 and 6, and it must have 22 members.
constexpr std::int64_t clip_container = 15959;
constexpr std::array<std::int64_t, 6> single_clips = {16007, 15986, 15970, 16014, 16015, 15998};
constexpr std::int64_t battle_module = 4;
constexpr std::uint64_t shot_table = 557'112;
constexpr std::uint64_t shot_size = 44;
// Record indices into the shot table. Records are 44 bytes, so shot 46 sits at 557112 + 2024 =
// 559136.
constexpr std::array<std::uint64_t, 4> arena_shots = {46, 113, 82, 53};

// The single chunk a clip-container member is: offset from the table, length
// from the chunk's own header.
ByteSpan chunk_member(ByteSpan container, std::uint64_t k) {
    // The member's offset is its table word after the 12-byte container header. Its length is the
    // chunk's length word plus the chunk header, so any bytes past that chunk are dropped.
    const std::uint64_t offset = word(container, 12 + 4 * k);
    return slice(container, offset, std::uint64_t{word(container, offset + 4)} + 12);
}

// The one Texture Dictionary of `bytes`, its names added to `names` where not
// already there.
void add_dictionary(Room& room, ByteSpan bytes, TextureMap& names) {
    const std::vector<ByteSpan> dictionaries = chunks(bytes, chunk_id::texture_dictionary);
    verify(dictionaries.size() == 1);
    names.merge(load_textures(room, dictionaries.front()));
}

Point position(ByteSpan module, std::uint64_t at) {
    return {real(module, at), real(module, at + 4), real(module, at + 8)};
}

// A directory index's archive entry; indices past the table fail.
std::uint32_t directory_entry(ByteSpan directory, std::uint16_t index) {
    verify(index < directory_entries);
    // Slots are four bytes apart, and only the first half-word of a slot is taken as the entry.
    return half(directory, 4 * std::uint64_t{index});
}

// The part entries of a slot's six directory words; no word is a failure.
std::vector<std::uint32_t> part_list(ByteSpan directory, const std::array<std::uint16_t, 6>& words) {
    std::vector<std::uint32_t> parts;
    for (const std::uint16_t w : words) {
        if (w != empty) parts.push_back(directory_entry(directory, w));
    }
    // A slot whose six words are all empty fails the load rather than giving a model with no
    // parts.
    verify(!parts.empty());
    return parts;
}

// An enemy that is one rigid model (and maybe an extra one), standing on a
// node of its own.
void add_rigid_model(Room& room, EntryReader& entries, std::uint16_t first_index, std::uint32_t entry) {
    ByteSpan model = entry_bytes(entries, entry);
    TextureMap names;
    // The model's textures are the archive entry right after it.
    add_dictionary(room, entry_bytes(entries, std::int64_t{entry} + 1), names);

    std::optional<ByteSpan> extra;
    if (word(model, 0) == mrg_magic) {
        const std::uint64_t count = word(model, 8);
        const std::uint64_t table_end = 12 + 4 * count;
        // Only a three-member container at one of the listed indices brings member 1 as an extra
        // model. Its dictionary starts at member 2's table offset, the word at 12 + 4 * 2 = 20, so
        // both models share one name map.
        if (count == 3 && std::ranges::find(extra_model_indices, first_index) != extra_model_indices.end()) {
            extra = part_member(model, 1, table_end);
            const std::uint64_t rest = word(model, 20);
            verify(rest <= model.size());
            add_dictionary(room, model.subspan(rest), names);
            if (first_index == third_dictionary_index)
                add_dictionary(room, entry_bytes(entries, third_dictionary_entry), names);
        }
        model = part_member(model, 0, table_end);
    }

    // The clumps go into the world and are then moved out. Triangles from `kept` onward become a
    // part group tied to a new node, and the world keeps only the arena.
    const std::size_t kept = room.world.size();
    add_clump(room, chunk(model, chunk_id::clump), names, platform::identity_matrix(), false);
    if (extra) add_clump(room, chunk(*extra, chunk_id::clump), names, platform::identity_matrix(), false);

    TriangleGroup group{static_cast<std::uint32_t>(room.nodes.size()), {}, {}};
    group.triangles.assign(room.world.begin() + static_cast<std::ptrdiff_t>(kept), room.world.end());
    room.world.resize(kept);
    room.part_groups.push_back(std::move(group));
    room.nodes.push_back(FieldNode{-1, -1, 0, 0, {}});
}

}  // namespace

std::vector<std::uint8_t> read_model_directory(const std::filesystem::path& archive) {
    std::filesystem::path folder = archive.parent_path();
    // A bare archive name looks in the working directory.
    if (folder.empty()) folder = ".";
    std::ifstream file(platform::find_name_ignoring_case(folder, executable_name), std::ios::binary);
    std::vector<std::uint8_t> bytes(directory_size);
    if (file) file.seekg(static_cast<std::streamoff>(directory_offset));
    // A failed open or seek gives no bytes, and a short read keeps only what was read.
    if (!file) return {};
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    return bytes;
}

// For the identity quaternion (0, 0, 0, 1) the yaw is atan2(0, -1) = pi and the pitch is asin(0) =
// 0. The clamp keeps the asin argument in range when rounding pushes it past 1.
ArenaAngles arena_angles(float x, float y, float z, float w) {
    return {std::atan2(2.0f * (w * y + z * x), 2.0f * (y * y + x * x) - 1.0f),
            std::asin(std::clamp(2.0f * (z * y - w * x), -1.0f, 1.0f))};
}

Room load_first_arena(EntryReader& entries, const BattleSetup* setup,
                      const ModelDirectorySource& directory_source) {
    Room room;
    // An arena's room id is 65536 plus its number, so the test arena is 65578.
    const std::int64_t n = setup != nullptr ? setup->mode : test_arena;
    room.room_id = static_cast<std::uint32_t>(65536 + n);

    // Each arena owns two consecutive entries. For arena 42 the map is entry 18899 and the
    // container 18900, and the map must carry 84 + 1461 = 1545 at offset 164.
    const std::vector<std::uint8_t>& map = entry_bytes(entries, 2 * n + 18815);
    verify(word(map, 0) == map_magic && half(map, 164) == 2 * n + 1461);

    const std::vector<std::uint8_t>& container = entry_bytes(entries, 2 * n + 18816);
    // Member 0 of the eight is the world, bounded by the offsets of members 0 and 1. The word at
    // 40 is member 7's offset, where the 40-byte LFD block sits.
    verify(word(container, 0) == mrg_magic && word(container, 8) == 8);
    const std::uint64_t world_start = word(container, 12);
    const std::uint64_t world_end = word(container, 16);
    verify(world_start < world_end);
    world(room, slice(container, world_start, world_end - world_start), {});

    const ByteSpan lfd = slice(container, word(container, 40), 40);
    // Each backdrop colour is stored twice, and both copies must agree before one copy is kept.
    verify(word(lfd, 0) == lfd_magic && word(lfd, 4) == word(lfd, 8) && word(lfd, 12) == word(lfd, 16) &&
           lfd[36] == 2 && lfd[37] <= 1);
    std::copy_n(lfd.begin() + 4, 4, room.backdrop_colors[0].begin());
    std::copy_n(lfd.begin() + 12, 4, room.backdrop_colors[1].begin());

    // The arena is lit twice as brightly as it is stored.
    for (Triangle& t : room.world) {
        for (Vertex& v : t.v) {
            // Doubling saturates: a stored 100 becomes 200, and a stored 200 becomes 255.
            for (std::uint8_t* c : {&v.r, &v.g, &v.b}) *c = static_cast<std::uint8_t>(std::min(2 * *c, 255));
        }
    }

    // The player's suit comes first, so the player's nodes begin where the room's nodes began.
    // Party member 2 uses the alternate default part list.
    load_suit(room, entries, false, {});
    if (setup != nullptr && setup->member2.id != empty) {
        room.party_node_2 = room.nodes.size();
        load_suit(room, entries, true, {});
    }
    std::vector<std::uint8_t> directory;
    if (setup != nullptr) {
        directory = directory_source();
        // A set-up always needs the directory, even when every slot is empty, so a missing
        // executable fails every real battle.
        if (directory.size() != directory_size)
            throw std::runtime_error("Missing US model directory in CORE_417.26");
    }
    if (setup != nullptr && setup->guest.id != empty) {
        room.party_node_3 = room.nodes.size();
        // Slot 3 skips empty words like the enemy slots: a five-part guest
        // leaves its sixth word empty.
        const std::vector<std::uint32_t> parts = part_list(directory, setup->guest_models);
        load_suit(room, entries, true, parts);
    }
    room.first_enemy_node = room.nodes.size();
    // Without a set-up the opponent is the alternate Vectorframe, loaded after first_enemy_node is
    // marked.
    if (setup == nullptr) load_suit(room, entries, true, {});

    if (setup != nullptr) {
        for (std::size_t s = 0; s < setup->enemies.size(); ++s) {
            // A slot with an empty unit id is skipped, and its enemy node is left as it was.
            if (setup->enemy_units[s].id == empty) continue;
            const std::array<std::uint16_t, 6>& words = setup->enemies[s].models;
            const std::vector<std::uint32_t> parts = part_list(directory, words);
            room.enemy_nodes[s] = room.nodes.size();
            // The first word as stored decides, even when it is empty.
            if (words[0] < first_rigid_index) {
                load_suit(room, entries, true, parts);
            } else {
                // An empty first word (0xFFFF) lands here too, and it uses the entry of the first
                // non-empty word with no extra model.
                add_rigid_model(room, entries, words[0], parts.front());
            }
        }
    }

    const std::vector<std::uint8_t>& clips = entry_bytes(entries, clip_container);
    verify(word(clips, 0) == mrg_magic && word(clips, 8) == 22);
    // Every clip here must drive a Vectorframe, so a clip without exactly 43 tracks fails the
    // load. Extra clips 0 to 5 come from single entries.
    room.room_clips[0] = animation(chunk_member(clips, 0), false);
    for (std::size_t c = 0; c < single_clips.size(); ++c)
        room.extra_clips[c] = animation(entry_bytes(entries, single_clips[c]), false);
    room.extra_clips[7] = animation(chunk_member(clips, 2), false);
    room.extra_clips[6] = animation(chunk_member(clips, 13), false);

    const std::vector<std::uint8_t>& module = entry_bytes(entries, battle_module);
    verify(word(module, 0) == snr1_magic);
    // The three party positions are consecutive 12-byte points, and enemy k stands at 517768 + 12
    // * k.
    room.party_position_1 = position(module, 517'696);
    room.party_position_2 = position(module, 517'708);
    room.party_position_3 = position(module, 517'720);
    for (std::size_t k = 0; k < room.enemy_positions.size(); ++k)
        room.enemy_positions[k] = position(module, 517'768 + 12 * k);
    room.arena_focus = position(module, 517'792);

    // The arena's shots name their clips unchecked.
    for (std::size_t i = 0; i < arena_shots.size(); ++i) {
        const std::uint64_t at = shot_table + shot_size * arena_shots[i];
        room.battle_shots[i] = battle_shot(module, at, entry_bytes(entries, shot_clip_entry(module, at)));
    }

    room.camera_position = position(module, 563'936);
    // The camera's stored quaternion x, y, z, w sits in the four floats after its position.
    const ArenaAngles angles = arena_angles(real(module, 563'948), real(module, 563'952),
                                            real(module, 563'956), real(module, 563'960));
    room.camera_yaw = angles.yaw;
    room.camera_pitch = angles.pitch;
    // The near plane is a signed half-word, so a stored 0xFFFF reads as -1 and fails the check
    // below.
    room.camera_near = static_cast<float>(static_cast<std::int16_t>(half(module, 563'968)));
    room.fov = real(module, 563'964);
    // The field of view is in degrees, within the open range 0 to 180.
    verify(room.fov > 0 && room.fov < 180 && room.camera_near > 0);
    return room;
}

}  // namespace detail

Room load_first_arena(const std::filesystem::path& archive, const std::filesystem::path& mods,
                      const BattleSetup* setup) {
    detail::EntryReader entries{archive, mods, {}};
    // The directory source captures the archive path, so the executable is opened only when a
    // set-up asks for it.
    return detail::load_first_arena(entries, setup, [&] { return detail::read_model_directory(archive); });
}

}  // namespace field
