// Poses a room made from the fuzz bytes: nodes with any parent, track, pulse
// and frame-key count; the eleven battle clips and the animated objects'
// clips with any duration (NaN and infinities too) and keys; animated objects
// at any first node with any blink phase, placement, gate id and chest; the
// walker's gait, heading and cycle; the clocks; and, in a battle frame, a
// short list of battle units. The palette is computed twice, so that the
// clocks it advanced are fed back. The only faults allowed are the
// out-of-range texts.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "fuzz_input.hpp"
#include "render/field_posing.hpp"

namespace {

using fuzz_input::Input;

field::Clip read_clip(Input& in) {
    field::Clip clip;
    clip.duration = in.take<float>();
    const std::size_t tracks = in.take<std::uint8_t>() % 4;
    for (std::size_t t = 0; t < tracks; ++t) {
        // A track always holds a key: the room loader accepts no empty one.
        const std::size_t keys = 1 + in.take<std::uint8_t>() % 3;
        std::vector<field::Key> track;
        for (std::size_t k = 0; k < keys; ++k) {
            field::Key key;
            key.time = in.take<float>();
            for (float& r : key.rotation) r = in.take<float>();
            for (float& c : key.translation) c = in.take<float>();
            track.push_back(key);
        }
        clip.tracks.push_back(std::move(track));
    }
    return clip;
}

field::Room read_room(Input& in) {
    field::Room room;
    const std::size_t nodes = in.take<std::uint8_t>() % 24;
    for (std::size_t i = 0; i < nodes; ++i) {
        field::FieldNode n;
        n.parent = in.take<std::int8_t>();
        n.track = in.take<std::int8_t>();
        n.pulse = in.take<std::uint8_t>() & 1;
        const std::uint8_t frames = in.take<std::uint8_t>();
        // Mostly none or a whole cycle; sometimes a list cut short.
        const std::size_t count = frames < 128 ? 0 : frames < 192 ? 60 : frames % 61;
        for (std::size_t k = 0; k < count; ++k) n.frame_keys.push_back({1.0f + k * 0.01f, 1, 1, 1});
        room.nodes.push_back(std::move(n));
    }
    const std::uint8_t clip_mask = in.take<std::uint8_t>();
    for (std::size_t c = 0; c < 3; ++c)
        if ((clip_mask >> c) & 1) room.room_clips[c] = read_clip(in);
    for (std::size_t c = 0; c < 8; ++c)
        if (in.take<std::uint8_t>() & 1) room.extra_clips[c] = read_clip(in);
    const std::size_t placements = in.take<std::uint8_t>() % 4;
    for (std::size_t i = 0; i < placements; ++i) {
        field::InteractionPoint p;
        const std::uint16_t id = in.take<std::uint16_t>();
        p.id = (id & 0x8000) != 0 ? 2000 + id % 700 : id;
        p.yaw = in.take<float>();
        room.placements.push_back(p);
    }
    const std::size_t models = in.take<std::uint8_t>() % 6;
    for (std::size_t i = 0; i < models; ++i) {
        field::FieldModel m;
        m.first_node = in.take<std::uint8_t>() % 32;
        m.position = {in.take<float>(), in.take<float>(), in.take<float>()};
        m.clip = read_clip(in);
        m.phase = in.take<std::int32_t>();
        m.placement = in.take<std::int8_t>();
        m.open_id = in.take<std::uint8_t>() % 3;
        room.models.push_back(std::move(m));
    }
    room.opening_object = in.take<std::uint8_t>() % 3;
    room.opening_amount = in.take<float>();
    return room;
}

bool allowed(std::string_view what) {
    return what == "invalid vector subscript" || what == "invalid array<T, N> subscript";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in{data, size};
    const field::Room room = read_room(in);
    Walker walker;
    walker.x = in.take<float>();
    walker.z = in.take<float>();
    walker.heading = in.take<float>();
    walker.cycle = in.take<float>();
    walker.gait = in.take<std::int8_t>() % 13;
    PosingClocks clocks;
    clocks.frame_counter = in.take<std::uint16_t>() % 60000;
    clocks.object_anim_id = in.take<std::uint8_t>() < 128 ? 0 : 2000 + in.take<std::uint16_t>() % 700;
    clocks.object_anim_time = in.take<float>();
    clocks.battle_clip_time = in.take<float>();
    const float dt = in.take<float>();
    InventoryBlock inventory;
    for (std::uint8_t& f : inventory.flags) f = in.take<std::uint8_t>();
    std::vector<BattleUnitPose> units;
    const std::uint8_t battle = in.take<std::uint8_t>();
    for (std::size_t i = 0; i < battle % 4; ++i) {
        BattleUnitPose u;
        u.first_bone = in.take<std::uint8_t>() % 32;
        u.clip = in.take<std::int8_t>() % 13;
        u.time = in.take<float>();
        u.idle_weight = in.take<float>();
        units.push_back(u);
    }
    const std::vector<BattleUnitPose>* frame_units = (battle & 0x80) != 0 ? &units : nullptr;
    std::vector<platform::Matrix4> palette;
    for (int frame = 0; frame < 2; ++frame) {
        try {
            compute_field_palette(palette, clocks, inventory, room, walker, dt, frame_units);
        } catch (const std::out_of_range& e) {
            if (!allowed(e.what())) std::abort();
        }
        if (palette.size() != room.nodes.size()) std::abort();
    }
    return 0;
}
