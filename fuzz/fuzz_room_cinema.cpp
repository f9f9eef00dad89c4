// The Cinema of a loaded room over fuzzed rooms and entries, then the figure
// calls the frame renderer makes on it: `town_pose`, `stageActor` and
// `expression`. Input: a mode byte, a room header of `header_size` bytes (room
// id, variant, nodes, arrival markers, placements, world bones, the marker and
// the calls' arguments), then edits of one entry (see
// support/fixture_edits.hpp) or, with mode bit 0x80, that entry's whole bytes.
// Every failure must be one of the constructor's or the calls' own errors.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "field/cinema.hpp"
#include "field/field_scene/entries.hpp"
#include "field_fuzz.hpp"
#include "fuzz_seeds.hpp"
#include "support/anim_writer.hpp"
#include "support/fixture_edits.hpp"
#include "support/scene_writer.hpp"

namespace {

using test_support::Bytes;

constexpr std::size_t header_size = 64;

// Towns, the cast-palette rooms, the Black Market and rooms with idle rules.
constexpr std::array<std::uint32_t, 16> rooms = {17515, 18855, 17793, 17803, 17823, 17771, 17775, 17607,
                                                 17611, 17613, 17701, 17535, 17673, 17671, 17985, 5};
// Variants around the idle and play-once rules.
constexpr std::array<std::int32_t, 16> variants = {-1,  361,  523,  671,  679,  701,  927,  941,
                                                   945, 1020, 1083, 1096, 1100, 1307, 1818, 1839};
constexpr std::array<std::uint32_t, 4> person_models = {0, 19784, 19790, 21000};
constexpr std::array<std::uint32_t, 4> person_motions = {20368, 20369, 20735, 21000};

// Entries the input may damage, in the order mode bits 0..3 name them.
constexpr std::array<std::int64_t, 16> targets = {19786, 19788, 19784, 19790, 20368, 20369, 20718, 20735,
                                                  20752, 20886, 20887, 18412, 20711, 20743, 20748, 20888};

Bytes clip(std::uint16_t number, float duration, std::uint32_t tracks) {
    return test_support::clip_file(
        number, test_support::animation_chunk(test_support::simple_tracks(tracks, duration), duration));
}

// A face block: translations on even entries (a moved-back eye among them),
// rotations on odd ones.
std::vector<test_support::FaceEntry> face_block() {
    std::vector<test_support::FaceEntry> block;
    for (std::uint16_t i = 0; i < 21; ++i) {
        test_support::FaceEntry e;
        e.node_id = static_cast<std::uint16_t>(i + 6);
        e.kind = static_cast<std::uint8_t>(i % 2 == 0 ? 1 : 0);
        e.values =
            i % 2 == 0 ? std::array<float, 4>{-0.25f, 0.5f, 0, 0} : std::array<float, 4>{0, 0, 0.6f, 0.8f};
        block.push_back(e);
    }
    return block;
}

const std::map<std::int64_t, Bytes>& sound_entries() {
    static const std::map<std::int64_t, Bytes> entries = [] {
        std::map<std::int64_t, Bytes> out = {
            {19786, test_support::actor_model(4)},
            {19788, test_support::actor_model(3, 0, true, 2)},
            {19784, test_support::actor_model(6)},
            {19790, test_support::actor_model(2, 0, false)},
            {20368, clip(0, 1.5f, 6)},
            {20369, clip(0, 0, 1)},
            {18412, test_support::face_animation_entry({face_block()})},
        };
        for (const std::int64_t idle : {20711, 20718, 20719, 20723, 20727, 20732, 20734, 20735, 20738, 20743,
                                        20744, 20748, 20752, 20757, 20760}) {
            out[idle] = clip(0, static_cast<float>(idle - 20700) / 10.0f, 4);
        }
        for (std::uint16_t pose = 5968; pose <= 5971; ++pose) out[pose + 14918] = clip(pose, 2, 4);
        return out;
    }();
    return entries;
}

// Reads the room header; bytes past the input read as zero.
class Header {
  public:
    explicit Header(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::uint8_t byte() { return at_ < bytes_.size() ? bytes_[at_++] : (++at_, 0); }
    std::uint16_t u16() {
        const std::uint16_t low = byte();
        return static_cast<std::uint16_t>(low | byte() << 8);
    }
    // A small real, negative ones and zero included.
    float real() { return static_cast<float>(static_cast<std::int8_t>(byte())) / 8.0f; }

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

void run(std::uint8_t mode, Header& h, std::span<const std::uint8_t> edits) {
    field::Room room;
    room.room_id = rooms[h.byte() % rooms.size()];
    const std::uint8_t v = h.byte();
    room.variant = variants[v % variants.size()] + (v >> 4) % 4;
    room.nodes.resize(h.byte() % 48);
    for (std::uint8_t m = h.byte() % 4; m > 0; --m) {
        room.arrival_markers.push_back({h.byte() % 4u, h.real(), h.real(), h.real(), h.real()});
    }
    for (std::uint8_t p = h.byte() % 4; p > 0; --p) {
        field::InteractionPoint person;
        const std::uint8_t pick = h.byte();
        person.model = person_models[pick % 4];
        person.motion = person_motions[(pick >> 2) % 4];
        person.position = {h.real(), h.real(), h.real()};
        person.yaw = h.real();
        room.placements.push_back(person);
    }
    for (std::uint8_t t = h.byte() % 8; t > 0; --t) {
        field::Triangle triangle;
        for (field::Vertex& vertex : triangle.v) vertex.bone = h.byte() % 64;
        room.world.push_back(triangle);
    }
    for (std::size_t c = 0; c < room.room_clips.size(); ++c) room.room_clips[c].duration = h.real();
    const int marker = h.byte() % 4;

    std::map<std::int64_t, Bytes> entries = sound_entries();
    const std::int64_t target = targets[mode & 0x0F];
    Bytes& bytes = entries[target];
    if ((mode & 0x80) != 0) {
        bytes.assign(edits.begin(), edits.end());
    } else {
        bytes = test_support::edited(bytes, edits);
    }
    field::detail::EntryReader reader{{}, {}, std::move(entries)};
    field::Cinema cinema(field::detail::EntryReader{reader}, room, marker);

    std::vector<platform::Matrix4> out;
    for (int call = 0; call < 3; ++call) {
        switch (h.byte() % 3) {
            case 0: {
                const field::Point position{h.real(), h.real(), h.real()};
                const float yaw = h.real();
                const int clip_index = static_cast<std::int8_t>(h.byte()) % 4;
                const float phase = h.real();
                cinema.town_pose(position, yaw, clip_index, phase, h.real(), out);
                break;
            }
            case 1: {
                const int pose = 5966 + h.byte() % 8;
                cinema.stageActor(reader, pose, h.real(), out);
                break;
            }
            default: {
                const bool none = h.byte() % 2 == 0;
                const int face = 4899 + h.byte() % 20;
                cinema.expression(reader, none ? 0 : face, h.real());
                break;
            }
        }
    }
}

fuzz_seeds::Seeds seeds() {
    fuzz_seeds::Seeds out;
    // Town 17515 with two people, and room 18855 (a town with a cast palette)
    // at a marker; each damaging a different entry.
    for (std::uint8_t mode = 0; mode < 16; ++mode) {
        std::vector<std::uint8_t> input(1 + header_size, 0);
        input[0] = mode;
        std::size_t i = 1;
        input[i++] = mode % 2;  // room
        input[i++] = mode;      // variant
        input[i++] = 12;        // nodes
        input[i++] = 1;         // one marker
        input[i++] = 1;         // its id
        i += 4;                 // at the origin, no turn
        input[i++] = 2;         // two placements
        input[i++] = 1;         // model 19784, motion 20368
        i += 4;
        input[i++] = 1 | (mode % 4) << 2;  // the second's motion from the table
        i += 4;
        input[i++] = 2;  // two triangles
        for (std::uint8_t b = 0; b < 6; ++b) input[i++] = static_cast<std::uint8_t>(b * 2);
        for (int c = 0; c < 3; ++c) input[i++] = 8;  // 1 s clips
        input[i++] = static_cast<std::uint8_t>(mode % 2);
        input[i++] = 0;  // town_pose
        i += 4;
        input[i++] = 1;  // clip index 1
        input[i++] = 4;
        input[i++] = 2;
        input[i++] = 1;  // stageActor 5967 + 1
        input[i++] = 3;
        input[i++] = 2;
        input[i++] = 2;  // expression
        input[i++] = 1;
        input[i++] = 2;  // face 4901
        input[i++] = 2;
        out.push_back(input);
    }
    return out;
}

}  // namespace

OSTRANE_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::span<const std::uint8_t> input(data + 1, size - 1);
    Header header(input.first(std::min(input.size(), header_size)));
    try {
        run(data[0], header, input.size() > header_size ? input.subspan(header_size) : input.subspan(0, 0));
    } catch (const std::out_of_range& e) {
        const std::string_view message = e.what();
        if (message != "invalid vector subscript" && message != "invalid array<T, N> subscript") {
            std::fprintf(stderr, "unexpected error: %s\n", e.what());
            std::abort();
        }
    } catch (const std::runtime_error& e) {
        // Besides the field errors: the palette limits, and an entry the reader
        // does not hold (no archive stands behind it).
        const std::string_view message = e.what();
        if (!field_fuzz::expected_error(message) && !message.starts_with("Cast palette ") &&
            !message.starts_with("Town pose size ") &&
            message != "Cannot open AFSLIST0.AFS in the selected data folder") {
            std::fprintf(stderr, "unexpected error: %s\n", e.what());
            std::abort();
        }
    }
    return 0;
}
