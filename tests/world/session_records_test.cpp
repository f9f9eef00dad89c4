/*
 * Checks the saved-game records and the small world rules around them. The progress block is
 * tested byte for byte against a hand-written hex table and field by field at fixed offsets. The
 * inventory tests cover chest flags and item counts, including ids outside their ranges. Resume
 * records are compared field by field, with NaN positions never equal and a missing earlier record
 * always counting as different. The file also covers the stage predicates, the prison countdown,
 * event-record defaults, copies, moves and identities, and a fresh encounter roll.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <vector>

#include "support/byte_writer.hpp"
#include "support/event_data_writer.hpp"
#include "support/expect_error.hpp"
#include "world/encounter_roll.hpp"
#include "world/event_record.hpp"
#include "world/session_records.hpp"

namespace {

using test_support::Bytes;
using test_support::raises;

// Copies the fixed-size byte array into a Bytes vector, so EXPECT_EQ can compare it with hex_bytes
// output and print both on a mismatch.
Bytes to_vector(const std::array<std::uint8_t, progress_block_size>& bytes) {
    return Bytes(bytes.begin(), bytes.end());
}

TEST(ProgressBlock, DefaultIsTheHandWrittenBlock) {
    const Bytes expected = test_support::hex_bytes(test_support::default_progress_hex);
    // The size check comes first, so a wrong hex table stops the test before a fixed 112-byte span
    // is built over the vector.
    ASSERT_EQ(expected.size(), progress_block_size);
    EXPECT_EQ(to_vector(progress_bytes(ProgressBlock{})), expected);
    EXPECT_TRUE(progress_equal(progress_from_bytes(std::span<const std::uint8_t, 112>(expected.data(), 112)),
                               ProgressBlock{}));
}

// The words other parts of the game read by byte position land there, with
// their width, and come back.
TEST(ProgressBlock, WordsSitAtTheirOffsets) {
    // One field under test: its byte offset in the serialised block, its width in bytes (2 or 4),
    // and a setter that writes a marker value into it.
    struct Case {
        std::size_t offset;
        std::size_t width;
        void (*set)(ProgressBlock&);
    };
    // Each marker has four different bytes, 0xA5C3 or 0xA5C3E187. A wrong offset, a wrong width or
    // a swapped byte order therefore changes a different byte than the expected one.
    const std::vector<Case> cases{
        {2, 2, [](ProgressBlock& p) { p.leader_hp = 0xA5C3; }},
        {6, 2, [](ProgressBlock& p) { p.legacy_money = 0xA5C3; }},
        {12, 2, [](ProgressBlock& p) { p.member2.exp = 0xA5C3; }},
        {14, 2, [](ProgressBlock& p) { p.member2.level = 0xA5C3; }},
        {16, 2, [](ProgressBlock& p) { p.formation = 0xA5C3; }},
        {18, 2, [](ProgressBlock& p) { p.carrier_478 = 0xA5C3; }},
        {20, 2, [](ProgressBlock& p) { p.carrier_550 = 0xA5C3; }},
        {22, 2, [](ProgressBlock& p) { p.stage24_points = 0xA5C3; }},
        {34, 2, [](ProgressBlock& p) { p.guest_b.level = 0xA5C3; }},
        {36, 4, [](ProgressBlock& p) { p.money = static_cast<std::int32_t>(0xA5C3E187); }},
        {40, 4, [](ProgressBlock& p) { p.story_var38 = static_cast<std::int32_t>(0xA5C3E187); }},
        {44, 4, [](ProgressBlock& p) { p.story_var39 = static_cast<std::int32_t>(0xA5C3E187); }},
        {48, 4, [](ProgressBlock& p) { p.story_flags = static_cast<std::int32_t>(0xA5C3E187); }},
        {56, 2, [](ProgressBlock& p) { p.guest_c.level = 0xA5C3; }},
        {58, 2, [](ProgressBlock& p) { p.guest_id = 0xA5C3; }},
        {60, 4, [](ProgressBlock& p) { p.story_var54 = static_cast<std::int32_t>(0xA5C3E187); }},
        {66, 2, [](ProgressBlock& p) { p.guest_d.exp = 0xA5C3; }},
        {70, 2, [](ProgressBlock& p) { p.story_flag70 = 0xA5C3; }},
        {76, 2, [](ProgressBlock& p) { p.guest_e.level = 0xA5C3; }},
        {78, 2, [](ProgressBlock& p) { p.battle_bits = 0xA5C3; }},
        {82, 2, [](ProgressBlock& p) { p.guest_f.exp = 0xA5C3; }},
        {86, 2, [](ProgressBlock& p) { p.story_flag86 = 0xA5C3; }},
        {88, 2, [](ProgressBlock& p) { p.wear[0] = 0xA5C3; }},
        {110, 2, [](ProgressBlock& p) { p.wear[11] = 0xA5C3; }},
    };
    // The default block serves as the baseline, so each case may differ from it only in the bytes
    // at its own offset.
    const Bytes fresh = to_vector(progress_bytes(ProgressBlock{}));
    for (const Case& c : cases) {
        ProgressBlock block;
        c.set(block);
        Bytes expected = fresh;
        // The markers are laid out least significant byte first. For example, money = 0xA5C3E187
        // at offset 36 makes bytes 36..39 read 87 E1 C3 A5.
        const Bytes value = c.width == 2 ? Bytes{0xC3, 0xA5} : Bytes{0x87, 0xE1, 0xC3, 0xA5};
        std::copy(value.begin(), value.end(), expected.begin() + static_cast<std::ptrdiff_t>(c.offset));
        const auto bytes = progress_bytes(block);
        EXPECT_EQ(to_vector(bytes), expected) << "offset " << c.offset;
        EXPECT_TRUE(progress_equal(progress_from_bytes(bytes), block)) << "offset " << c.offset;
        // This guards against progress_equal skipping the field: the changed block must no longer
        // equal a default one.
        EXPECT_FALSE(progress_equal(block, ProgressBlock{})) << "offset " << c.offset;
    }
}

TEST(InventoryBlock, OpenChest) {
    InventoryBlock inventory;
    inventory.counts[5] = 98;
    // 98 + 2 would pass the 99 that the next step reaches. The whole opening is refused, so the
    // chest flag and the count both stay as they were.
    EXPECT_FALSE(open_chest(inventory, 2001, 5, 2));  // a full stack leaves the chest closed
    EXPECT_FALSE(has_flag(inventory, 2001));
    EXPECT_EQ(inventory.counts[5], 98);

    inventory.counts[5] = 97;
    EXPECT_TRUE(open_chest(inventory, 2001, 5, 2));
    EXPECT_EQ(inventory.counts[5], 99);
    EXPECT_TRUE(has_flag(inventory, 2001));
    // Chest id 2001 is bit 1 of flags[0] (2001 - 2000 = 1), so that byte becomes 0x02.
    EXPECT_EQ(inventory.flags[0], 0x02);
    // Once a chest's flag is set, it refuses any later item, so count 6 stays at 0.
    EXPECT_FALSE(open_chest(inventory, 2001, 6, 1));  // opened before
    EXPECT_EQ(inventory.counts[6], 0);

    // A quantity of 0 is refused and does not set the flag either.
    EXPECT_FALSE(open_chest(inventory, 2010, 7, 0));  // nothing in it
    EXPECT_FALSE(has_flag(inventory, 2010));
}

TEST(InventoryBlock, IdsOutsideTheirRanges) {
    InventoryBlock inventory;
    // raises checks both the exception type and this exact message text.
    const std::string out_of_range = "invalid array<T, N> subscript";
    // Chest ids run from 2000 to 2767, so 1999 and 2768 sit just outside. Item 983 is one past
    // counts[982], which ResumeRecord.Equality uses as a valid slot.
    EXPECT_TRUE(raises<std::out_of_range>([&] { open_chest(inventory, 1999, 0, 1); }, out_of_range));
    EXPECT_TRUE(raises<std::out_of_range>([&] { open_chest(inventory, 2768, 0, 1); }, out_of_range));
    EXPECT_TRUE(raises<std::out_of_range>([&] { (void)has_flag(inventory, 1999); }, out_of_range));
    EXPECT_TRUE(raises<std::out_of_range>([&] { open_chest(inventory, 2000, 983, 1); }, out_of_range));
    // The item check throws without setting the chest's flag.
    EXPECT_FALSE(has_flag(inventory, 2000));  // the refused chest stays closed

    // A chest opened before or an empty one is refused before the item is looked at.
    inventory.flags[95] = 0x80;
    // Chest 2767 is already flagged, so false comes back before the bad item 983 is indexed and
    // nothing throws. A zero quantity does the same on the next line.
    EXPECT_FALSE(open_chest(inventory, 2767, 983, 1));
    EXPECT_FALSE(open_chest(inventory, 2000, 983, 0));
}

TEST(InventoryBlock, FlagBitsAtTheEnds) {
    InventoryBlock inventory;
    // Bits are numbered low to high within a byte. Id 2000 is 0x01 of flags[0], and 2767 is 2000 +
    // 95 * 8 + 7, the 0x80 bit of flags[95].
    inventory.flags[0] = 0x01;
    EXPECT_TRUE(has_flag(inventory, 2000));
    EXPECT_FALSE(has_flag(inventory, 2001));
    EXPECT_FALSE(has_flag(inventory, 2767));
    inventory.flags[95] = 0x80;
    EXPECT_TRUE(has_flag(inventory, 2767));
    EXPECT_FALSE(has_flag(inventory, 2766));
}

// A record with non-default values in name, position, map, camera, inventory, leader level and
// stage. Every case in ResumeRecord.Equality then changes a value the default would not already
// have.
ResumeRecord sample_record() {
    ResumeRecord r;
    r.name = "Aldo";
    r.x = 1.5f;
    r.y = -2.0f;
    r.z = 3.25f;
    r.map_id = 17845;
    r.camera_pitch = -0.34f;
    r.camera_distance = 25.5f;
    r.inventory.counts[852] = 3;
    r.has_leader_level = 1;
    r.leader_level = 4;
    r.progress.stage = 60;
    return r;
}

TEST(ResumeRecord, Equality) {
    const ResumeRecord a = sample_record();
    EXPECT_TRUE(resume_equal(a, a));

    struct Case {
        const char* what;
        void (*change)(ResumeRecord&);
        bool equal;
    };
    // The trailing space in "Aldo " counts as a different name. A heading of -0.0 still equals the
    // default 0, because floats compare by value. A NaN position makes the records unequal.
    const std::vector<Case> cases{
        {"name", [](ResumeRecord& r) { r.name = "Aldo "; }, false},
        {"zero sign", [](ResumeRecord& r) { r.heading = -0.0f; }, true},
        {"NaN position", [](ResumeRecord& r) { r.y = std::numeric_limits<float>::quiet_NaN(); }, false},
        {"map", [](ResumeRecord& r) { r.map_id = 4; }, false},
        {"camera follow", [](ResumeRecord& r) { r.camera_follow = 1; }, false},
        {"flags", [](ResumeRecord& r) { r.inventory.flags[40] = 1; }, false},
        {"counts", [](ResumeRecord& r) { r.inventory.counts[982] = 1; }, false},
        {"leader level", [](ResumeRecord& r) { r.leader_level = 5; }, false},
        {"progress", [](ResumeRecord& r) { r.progress.wear[11] = 1; }, false},
    };
    for (const Case& c : cases) {
        ResumeRecord b = a;
        c.change(b);
        EXPECT_EQ(resume_equal(a, b), c.equal) << c.what;
    }
}

TEST(ResumeRecord, NaNNeverEqualsItself) {
    // A pointer to member walks x, y and z in turn, with the same check for each.
    for (float ResumeRecord::*field : {&ResumeRecord::x, &ResumeRecord::y, &ResumeRecord::z}) {
        ResumeRecord r = sample_record();
        r.*field = std::numeric_limits<float>::quiet_NaN();
        // A NaN coordinate makes a record unequal to itself, so resume_differs reports a change
        // even against the very same record.
        EXPECT_FALSE(resume_equal(r, r));
        EXPECT_TRUE(resume_differs(r, r));
    }
}

TEST(ResumeRecord, Differs) {
    const ResumeRecord a = sample_record();
    // With no earlier record (nullopt), any record counts as different.
    EXPECT_TRUE(resume_differs(std::nullopt, a));
    EXPECT_FALSE(resume_differs(a, a));
    ResumeRecord b = a;
    b.camera_yaw = 0.5f;
    EXPECT_TRUE(resume_differs(b, a));
}

TEST(StagePredicates, GuestStageSet) {
    // The pairs probe both sides of each edge of the guest stage set: 118, 122 and 156 are in,
    // while 117, 120, 121, 127 and 157 are out.
    const std::vector<std::pair<std::uint16_t, bool>> cases{{117, false}, {118, true}, {120, false},
                                                            {121, false}, {122, true}, {127, false},
                                                            {156, true},  {157, false}};
    for (auto [stage, expected] : cases) {
        ProgressBlock p;
        p.stage = stage;
        EXPECT_EQ(in_guest_stage_set(p), expected) << stage;
    }
}

TEST(StagePredicates, SelfTestStages) {
    ProgressBlock p;
    p.stage = 146;
    EXPECT_FALSE(stage_at_least_147(p));
    p.stage = 147;
    EXPECT_TRUE(stage_at_least_147(p));
    // 131 and 135 test that both ends of 132..134 are inclusive and the neighbours are not.
    for (std::uint16_t stage : {131, 132, 134, 135}) {
        p.stage = stage;
        EXPECT_EQ(stage_in_132_134(p), stage >= 132 && stage <= 134) << stage;
    }
}

TEST(PrisonTick, CountsDownThenFires) {
    // Two ticks take the countdown from 2 to 1 to 0 and return 0. From then on, each tick returns
    // 4749 and the countdown stays at 0.
    std::int32_t countdown = 2;
    EXPECT_EQ(prison_tick(countdown, 0, 0, 0, 0), 0);
    EXPECT_EQ(prison_tick(countdown, 0, 0, 0, 0), 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(prison_tick(countdown, 0, 0, 0, 0), 4749);
    EXPECT_EQ(countdown, 0);

    // A countdown of -1 never fires and never changes.
    std::int32_t off = -1;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(prison_tick(off, 0, 0, 0, 0), 0);
    EXPECT_EQ(off, -1);
}

TEST(PrisonTick, PausedStates) {
    struct Case {
        std::int32_t mode, busy;
        std::uint32_t flag_word;
        std::int32_t blocker;
    };
    // Each case sets exactly one pausing input: busy, bit 0x10 of the flag word, the blocker, or a
    // non-zero mode. With any of them, a countdown of 0 does not fire and a countdown of 5 does
    // not drop.
    for (const Case& c : std::vector<Case>{{0, 1, 0, 0}, {0, 0, 0x10, 0}, {0, 0, 0, 1}, {1, 0, 0, 0}}) {
        std::int32_t countdown = 0;
        EXPECT_EQ(prison_tick(countdown, c.mode, c.busy, c.flag_word, c.blocker), 0);
        std::int32_t running = 5;
        EXPECT_EQ(prison_tick(running, c.mode, c.busy, c.flag_word, c.blocker), 0);
        EXPECT_EQ(running, 5);
    }
    std::int32_t countdown = 5;
    // 0xEF has every low bit set except 0x10, so the countdown still drops from 5 to 4.
    EXPECT_EQ(prison_tick(countdown, 0, 0, 0xEF, 0), 0);  // only bit 0x10 of the flag word pauses
    EXPECT_EQ(countdown, 4);
}

TEST(EventRecord, Default) {
    const EventRecord r;
    // Only the first five presentation entries are listed; the other eleven are zero.
    EXPECT_EQ(r.presentation, (std::array<std::int32_t, 16>{0, 0, -1, 0, 5852}));
    EXPECT_FALSE(r.is_battle);
    EXPECT_EQ(r.leader_status, (field::UnitStatus{0xFFFF, 0, 0, 0, 10, 0, 0}));
    EXPECT_EQ(r.battle_scene, nullptr);
    EXPECT_EQ(r.host_battle, nullptr);
    EXPECT_EQ(r.message_id, 0);
    EXPECT_EQ(r.value, 0);
    EXPECT_EQ(r.selected, 0u);
    EXPECT_FALSE(r.cyan);
    EXPECT_TRUE(r.choice_pages.empty() && r.page_colours.empty() && r.text.empty() && r.pages.empty());
}

// A record whose text, pages, colours and choice pages all differ from the default, so a reset,
// copy or move can be seen.
EventRecord page_record() {
    EventRecord r;
    r.presentation[9] = 1;
    r.message_id = 77;
    r.text = "Save Point";
    r.pages = {"one", "two", "three", "four", "five"};
    r.page_colours = {{true, false}, {false}};
    r.choice_pages = {1, 3};
    return r;
}

TEST(EventRecord, ResetGivesAFreshDefault) {
    std::optional<EventRecord> message = page_record();
    // The returned reference must point into the optional itself, not to a temporary.
    EventRecord& fresh = reset_event_record(message);
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(&fresh, &*message);
    EXPECT_EQ(*message, EventRecord{});

    std::optional<EventRecord> empty;
    // An empty optional gets a default record constructed in place, and the push goes into that
    // record.
    reset_event_record(empty).pages.push_back("hello");
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->pages.size(), 1u);

    // clear_message leaves the optional empty, not holding a default record.
    clear_message(empty);
    EXPECT_FALSE(empty.has_value());
}

TEST(EventRecord, CopiesAreDeepMovesTakeTheLists) {
    const EventRecord queued = page_record();
    // The copy gets its own pages and colour lists; editing them must not reach the queued
    // original.
    EventRecord copy = queued;
    copy.pages[0] = "changed";
    copy.page_colours[0][0] = false;
    EXPECT_EQ(queued.pages[0], "one");
    EXPECT_TRUE(queued.page_colours[0][0]);

    EventRecord source = page_record();
    const EventRecord moved = std::move(source);
    EXPECT_EQ(moved, page_record());
    // The test relies on the moved-from record being left with empty lists.
    EXPECT_TRUE(source.pages.empty() && source.choice_pages.empty() && source.page_colours.empty());
}

// Every record is a page of its own, whatever place it takes: a made or
// copied record has a number no other record has, a move hands the number on
// and the record moved from takes a new one. Records compare by their
// content alone.
TEST(EventRecord, EachRecordHasAnIdentityOfItsOwn) {
    // Two records built the same way have equal content but different non-zero numbers.
    EventRecord a = page_record();
    EventRecord b = page_record();
    EXPECT_NE(a.identity.number, 0u);
    EXPECT_NE(a.identity.number, b.identity.number);
    EXPECT_EQ(a, b);

    const EventRecord copy = a;
    EXPECT_NE(copy.identity.number, a.identity.number);
    EXPECT_EQ(copy, a);

    const std::uint64_t a_number = a.identity.number;
    // The move hands the number to moved, and the moved-from record draws a fresh one.
    EventRecord moved = std::move(a);
    EXPECT_EQ(moved.identity.number, a_number);
    EXPECT_NE(a.identity.number, a_number);

    const std::uint64_t b_number = b.identity.number;
    const std::uint64_t moved_number = moved.identity.number;
    // Copy-assigning gives moved a fresh number: neither its old one nor b's.
    moved = b;
    EXPECT_NE(moved.identity.number, moved_number);
    EXPECT_NE(moved.identity.number, b_number);
    // Move-assigning takes b's number, and b draws a new one.
    moved = std::move(b);
    EXPECT_EQ(moved.identity.number, b_number);
    EXPECT_NE(b.identity.number, b_number);

    std::optional<EventRecord> slot;
    // Each reset constructs a new record, so the number changes even though the slot was already
    // filled.
    const std::uint64_t before = reset_event_record(slot).identity.number;
    EXPECT_NE(reset_event_record(slot).identity.number, before);
}

TEST(EncounterRoll, Fresh) {
    const EncounterRoll roll;
    // A default roll starts from these fixed values, with no enemies and a count of 0.
    EXPECT_EQ(roll.generator, 0x4782BD00u);
    EXPECT_EQ(roll.group, -1);
    EXPECT_EQ(roll.terrain, -1);
    EXPECT_EQ(roll.team, -1);
    EXPECT_EQ(roll.count, 0);
    EXPECT_EQ(roll.distance, 0.0f);
    EXPECT_EQ(roll.step, 10.0f);
    EXPECT_EQ(roll.enemies, (std::array<std::uint16_t, 5>{}));
}

}  // namespace
