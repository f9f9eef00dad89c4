/*
 * Reads the opening's event data from numbered archive entries into one `EventState` and checks a
 * room entry's header for the expected release before going on. A new game then runs the init
 * script, while a resumed one only sets the stage variable. The file also provides the MRG member
 * access and little-endian word reads used by the interpreter, the shared `require` that turns any
 * unexpected data into one `runtime_error`, and the mapping from a progress block to script
 * variables.
 */
#include "story/event_state.hpp"

#include <bit>
#include <cstring>
#include <stdexcept>

#include "battle/game_data.hpp"
#include "data/archive.hpp"
#include "platform/bytes.hpp"
#include "story/event_script.hpp"

namespace {

// The room entry whose header tells the disc's event data apart from other
// releases.
constexpr std::int32_t release_check_entry = 18930;
constexpr std::uint16_t release_check_value = 1692;

void check_release(const std::vector<std::uint8_t>& map) {
    require(map.size() >= 4 && std::memcmp(map.data(), "MAP\0", 4) == 0);
    // The size check keeps the two-byte read at offset 164 inside the entry.
    require(map.size() >= 166 && platform::load_u16le(map.data() + 164) == release_check_value);
}

std::int32_t flag(bool condition) {
    return condition ? 1 : 0;
}

}  // namespace

EventState::EventState(const std::filesystem::path& archive, const std::filesystem::path& mods,
                       std::string_view player_name, bool resume) {
    auto read = [&](std::int32_t entry) { return read_asset(archive, mods, entry).bytes; };
    event_script = read(17152);
    event_messages = read(25543);
    check_release(read(release_check_entry));
    first_battle_map = read(19047);
    after_battle_script = read(17222);
    stage4_script = read(17223);
    room_script = read(17221);
    item_messages = read(25470);
    battle_camera_data = read(4);
    glbdata = read(14);
    battle_script = read(17282);
    battle_messages = read(25469);
    // A resumed game sets only variable 6 to 1; any other variables come from a later
    // `import_progress`.
    if (resume) {
        vars[6] = 1;
        return;
    }
    // Variable 22 is set to 1 before the init script runs, and the script must leave variable 6 at
    // 1 and variable 22 at 0.
    vars[22] = 1;
    run_script(*this, 1, player_name, false, false);
    require(vars[6] == 1 && vars[22] == 0);
}

// Member i spans from the word at 12+4i to the word at 16+4i. For example, with count 4, member 1
// spans the words at offsets 16 and 20, and index 3 is rejected. Equal start and end give an empty
// member.
std::span<const std::uint8_t> mrg_entry(std::span<const std::uint8_t> container, std::uint32_t index) {
    require(container.size() >= 4 && std::memcmp(container.data(), "MRG\0", 4) == 0);
    require(container.size() >= 8 && event_word(container, 4) == container.size());
    const std::uint32_t count = event_word(container, 8);
    require(count >= 2);
    require(index < count - 1);
    const std::uint32_t start = event_word(container, 12 + 4 * std::uint64_t{index});
    const std::uint32_t end = event_word(container, 16 + 4 * std::uint64_t{index});
    require(start <= end && end <= container.size());
    return container.subspan(start, end - start);
}

std::uint32_t event_word(std::span<const std::uint8_t> bytes, std::uint64_t offset) {
    std::uint32_t value = 0;
    require(platform::try_read_u32le(bytes, offset, value));
    return value;
}

std::uint16_t base_hp(const EventState& state, std::uint32_t character) {
    return static_cast<std::uint16_t>(max_hp_of(character_stats(state.glbdata, character), 0));
}

void require(bool condition) {
    if (!condition) throw std::runtime_error("Unsupported Khoros 01 event data");
}

void import_progress(EventState& state, ProgressBlock& p) {
    const std::uint16_t s = p.stage;
    // 0xFFFF marks unset HP. The fill happens in the caller's block before it is copied, so both
    // copies get the value.
    if (s >= 60 && p.guest_c.hp == 0xFFFF) p.guest_c.hp = base_hp(state, 3);
    if (s >= 132 && s <= 134 && p.guest_f.hp == 0xFFFF) p.guest_f.hp = base_hp(state, 6);
    if (s >= 71 && p.guest_d.hp == 0xFFFF) p.guest_d.hp = base_hp(state, 4);

    state.progress = p;
    auto& v = state.vars;
    v[6] = s;
    // This runs before the stage-83 branch below, which overrides variables 22 and 24 for that
    // stage.
    derive_stage24_flags(state);
    v[91] = flag(s >= 108 && s <= 113);
    if (s == 142) {
        v[32] = 1;
        v[66] = 1;
    } else if (s >= 118) {
        v[32] = 2;
        v[66] = flag(in_guest_stage_set(p));
    } else {
        v[32] = flag(s >= 115);
        v[66] = 0;
    }
    v[78] = flag(s >= 119 && s <= 134);
    // For example, stage 124 sets variable 12 to 1 and variable 22 to 1, while stage 130 sets
    // variable 22 to 0.
    if (s >= 124) {
        v[12] = 1;
        v[22] = flag(s == 124);
    }
    v[38] = p.story_var38;
    v[39] = p.story_var39;
    v[53] = flag(s >= 57);
    v[77] = flag(s >= 57 && s <= 72);
    v[54] = p.story_var54;
    v[31] = flag(s >= 80 && s <= 84);
    if (s == 83) {
        const std::uint16_t f = p.battle_bits;
        v[22] = (f & 0x4000) != 0 ? 4 : 1;
        // Counts the set bits among bits 7 to 13, so variable 24 ranges from 0 to 7.
        v[24] = std::popcount(static_cast<std::uint16_t>(f & 0x3F80));
    }
}

// Each of the five low bits of `stage24_points` sets one variable, and variable 24 counts them.
// For example, w = 22 (binary 10110) gives 0, 1, 1, 0, 1 for variables 36, 50, 37, 33, 40, so
// variable 24 becomes 3. Variable 22 changes only at stage 24.
void derive_stage24_flags(EventState& state) {
    auto& v = state.vars;
    const std::uint16_t w = state.progress.stage24_points;
    v[24] = 0;
    if (state.progress.stage == 24) v[22] = w == 31 ? 5 : 0;
    v[36] = w & 1;
    v[50] = (w >> 1) & 1;
    v[37] = (w >> 2) & 1;
    v[33] = (w >> 3) & 1;
    v[40] = (w >> 4) & 1;
    v[24] = v[36] + v[50] + v[37] + v[33] + v[40];
}

bool stage125_pending(const EventState& state) {
    return state.progress.stage == 125 && state.vars[22] == 1;
}

ResumeRecord build_resume_record(const Walker& walker, const std::string& name, std::uint8_t camera_follow,
                                 const InventoryBlock& inventory, const EventState& state) {
    ResumeRecord record = init_resume_record(walker, name);
    record.camera_follow = camera_follow;
    record.inventory = inventory;
    record.has_leader_level = 1;
    record.leader_level = state.leader_level;
    record.progress = state.progress;
    return record;
}
