/*
 * Checks the encounter readers on byte files built by the support writers. read_encounter takes
 * record k from a room map file that room_map_file wraps around a RoomEncounterBlock.
 * trigger_encounter looks a trigger up in a StoryEntry2Writer pair table and then reads that
 * encounter from the map. The six-member readers work on six_member_file output. Each test
 * compares the decoded EncounterIds with ids_of or first_ids, and expects event_error through
 * raises for malformed files, bad indexes and refused triggers.
 */
#include <gtest/gtest.h>

#include <vector>

#include "story/encounters.hpp"
#include "story_errors.hpp"
#include "support/expect_error.hpp"
#include "support/room_encounter_writer.hpp"

namespace {

using test_support::RoomEncounterBlock;
using test_support::StoryEntry2Writer;
using Bytes = std::vector<std::uint8_t>;

using story_test::event_error;

// Only the first two fields are set; RecordPlacement finds the first of them, 1, at byte 110 of
// the block.
constexpr EncounterIds first_ids{1, 2, 0xFFFF, 0xFFFF, 0xFFFF};

// Encounters 0 to `count` - 1, encounter k holding {k, k + 1000, ...}.
RoomEncounterBlock block_of(std::uint16_t count, std::uint16_t d = 0, std::uint16_t f = 0,
                            std::uint16_t e = 0) {
    // Encounter k holds ids_of(k), so block_of(3) holds {0, 1000, ...}, {1, 1001, ...} and {2,
    // 1002, ...}, and any read can be checked against ids_of of its index.
    RoomEncounterBlock block{.d = d, .f = f, .e = e};
    for (std::uint16_t k = 0; k < count; ++k)
        block.encounters.push_back({k, static_cast<std::uint16_t>(k + 1000), 0xFFFF, 0xFFFF, 7});
    return block;
}

// The same record that block_of writes for k, with 7 as its last field, so the two compare equal
// with ==.
EncounterIds ids_of(std::uint16_t k) {
    return {k, static_cast<std::uint16_t>(k + 1000), 0xFFFF, 0xFFFF, 7};
}

TEST(Encounters, RecordPlacement) {
    // D = F = 0 places encounter 0 at byte 108 of the block.
    const Bytes plain = RoomEncounterBlock{.encounters = {first_ids}}.bytes();
    ASSERT_EQ(plain[108 + 2], 1);
    EXPECT_EQ(read_encounter(test_support::room_map_file(plain), 0), first_ids);
    // With non-zero header fields and a 20-member file, the block and its records sit elsewhere,
    // and read_encounter must still return encounter 2.
    const Bytes shifted = block_of(3, 2, 3, 5).bytes();
    EXPECT_EQ(read_encounter(test_support::room_map_file(shifted, 20), 2), ids_of(2));
}

TEST(Encounters, MapFileChecks) {
    const Bytes block = block_of(2).bytes();
    // Member counts 16 and 25 are read, while 15 and 26 below are refused, so the accepted count
    // is 16 through 25.
    EXPECT_EQ(read_encounter(test_support::room_map_file(block, 16), 1), ids_of(1));
    EXPECT_EQ(read_encounter(test_support::room_map_file(block, 25), 1), ids_of(1));

    Bytes wrong_length = test_support::room_map_file(block);
    wrong_length[4] ^= 1;
    Bytes wrong_magic = test_support::room_map_file(block);
    wrong_magic[0] = 'N';
    Bytes wrong_enc = test_support::room_map_file(RoomEncounterBlock{.encounters = {first_ids}}.bytes());
    wrong_enc[wrong_enc.size() - 120] ^= 1;  // the block's magic: the block is the last 120 bytes
    const std::vector<std::pair<const char*, Bytes>> bad = {
        {"15 members", test_support::room_map_file(block, 15)},
        {"26 members", test_support::room_map_file(block, 26)},
        {"length field", wrong_length},
        {"magic", wrong_magic},
        {"block magic", wrong_enc},
        {"short block", test_support::room_map_file(RoomEncounterBlock{.extra = -52}.bytes())},
        {"short file", Bytes{'M', 'R', 'G', 0, 8, 0, 0, 0}},
    };
    // Every malformed file must raise event_error, even for index 0, which any block with records
    // holds.
    for (const auto& item : bad) {
        const Bytes& file = item.second;
        EXPECT_TRUE(test_support::raises<std::runtime_error>([&] { read_encounter(file, 0); }, event_error))
            << item.first;
    }
    const Bytes file = test_support::room_map_file(block);
    // Index 2 is one past the two records; 0xFFFF and -1 check that a large index and a negative
    // index are both refused.
    for (std::int32_t k : {2, 0xFFFF, -1})
        EXPECT_TRUE(test_support::raises<std::runtime_error>([&] { read_encounter(file, k); }, event_error))
            << "encounter " << k;
}

TEST(Encounters, TriggerTable) {
    RoomEncounterBlock block;
    // Every filler record is {9, 9, 9, 9, 9}, so a read of the wrong index never matches ids_of;
    // only 517, 539, 700 and 905 hold real ids.
    block.encounters.resize(906, {9, 9, 9, 9, 9});
    block.encounters[539] = ids_of(539);
    block.encounters[905] = ids_of(905);
    block.encounters[700] = ids_of(700);
    block.encounters[517] = ids_of(517);
    const Bytes map = test_support::room_map_file(block.bytes());

    // Only the first pair for trigger 1347 counts. Here it holds 905 and succeeds; in the wrong
    // table it holds 539 and fails, even though 905 follows.
    const Bytes right = StoryEntry2Writer{.trigger_pairs = {{1, 2}, {1347, 905}, {1347, 539}}}.bytes();
    EXPECT_EQ(trigger_encounter(right, map, 1347), ids_of(905));
    const Bytes wrong = StoryEntry2Writer{.trigger_pairs = {{1347, 539}, {1347, 905}}}.bytes();
    EXPECT_TRUE(
        test_support::raises<std::runtime_error>([&] { trigger_encounter(wrong, map, 1347); }, event_error));

    // Any encounter for the free triggers; the first of a run maps to its base.
    const Bytes free = StoryEntry2Writer{.trigger_pairs = {{1439, 700}, {1321, 517}}}.bytes();
    EXPECT_EQ(trigger_encounter(free, map, 1439), ids_of(700));
    EXPECT_EQ(trigger_encounter(free, map, 1321), ids_of(517));
    // A trigger missing from the table, and one the story never starts, the
    // latter refused before the table is read at all.
    EXPECT_TRUE(
        test_support::raises<std::runtime_error>([&] { trigger_encounter(free, map, 1440); }, event_error));
    EXPECT_TRUE(
        test_support::raises<std::runtime_error>([&] { trigger_encounter({}, map, 1330); }, event_error));
    // Pairs are read one by one: a table cut short still finds an early pair.
    const Bytes cut = StoryEntry2Writer{.trigger_pairs = {{1347, 905}}, .size = 566584 + 4}.bytes();
    EXPECT_EQ(trigger_encounter(cut, map, 1347), ids_of(905));
    // Trigger 1335 has no pair before the cut, so the lookup fails.
    EXPECT_TRUE(
        test_support::raises<std::runtime_error>([&] { trigger_encounter(cut, map, 1335); }, event_error));
}

TEST(Encounters, TriggerRuns) {
    // Every listed run checks its own encounter; its neighbours are refused.
    const std::vector<std::pair<std::int32_t, std::int32_t>> runs = {
        {1329, 525}, {1331, 526}, {1334, 529}, {1335, 904}, {1338, 530}, {1346, 538},
        {1352, 902}, {1462, 903}, {1463, 593}, {1467, 597}, {1503, 607}, {1508, 612},
        {1525, 613}, {1538, 626}, {1764, 758}, {1766, 760}, {1768, 761}};
    // 905 records make every listed encounter, up to 904, a valid index, so any refusal comes from
    // the trigger check and not from the map.
    RoomEncounterBlock block;
    block.encounters.resize(905, {3, 3, 3, 3, 3});
    const Bytes map = test_support::room_map_file(block.bytes());
    for (const auto& [trigger, encounter] : runs) {
        const auto pairs = std::vector<std::pair<std::uint16_t, std::uint16_t>>{
            {static_cast<std::uint16_t>(trigger), static_cast<std::uint16_t>(encounter)}};
        const Bytes right = StoryEntry2Writer{.trigger_pairs = pairs}.bytes();
        EXPECT_NO_THROW(trigger_encounter(right, map, trigger)) << trigger;
        // Pairing the trigger with encounter + 1 must fail, so each trigger accepts exactly its
        // own encounter.
        const Bytes off =
            StoryEntry2Writer{.trigger_pairs = {{pairs[0].first, static_cast<std::uint16_t>(encounter + 1)}}}
                .bytes();
        // A copy, because a structured binding cannot be captured by a lambda before C++20.
        const std::int32_t run_trigger = trigger;
        EXPECT_TRUE(test_support::raises<std::runtime_error>(
            [&] { (void)trigger_encounter(off, map, run_trigger); }, event_error))
            << trigger;
    }
    // Triggers next to the listed runs, such as 1330 between 1329 and 1331, are refused with an
    // empty table.
    for (std::int32_t outside :
         {1320, 1330, 1336, 1337, 1348, 1358, 1438, 1444, 1468, 1509, 1539, 1767, 1769})
        EXPECT_TRUE(test_support::raises<std::runtime_error>([&] { trigger_encounter({}, map, outside); },
                                                             event_error))
            << outside;
}

TEST(Encounters, SixMemberFiles) {
    RoomEncounterBlock block;
    block.encounters.resize(900, {5, 5, 5, 5, 5});
    block.encounters[899] = ids_of(899);
    block.encounters[898] = ids_of(898);
    const Bytes file = test_support::six_member_file(block.bytes());
    EXPECT_EQ(read_encounter_899(file), ids_of(899));
    EXPECT_EQ(read_six_member_encounter(file, 898), ids_of(898));

    RoomEncounterBlock short_block = block;
    short_block.encounters.resize(899);
    const Bytes room = test_support::room_map_file(block.bytes());
    // A block one record short of index 899, and a room map file in place of a six-member file,
    // are both refused.
    for (const Bytes& bad : {test_support::six_member_file(short_block.bytes()), room})
        EXPECT_TRUE(test_support::raises<std::runtime_error>([&] { read_encounter_899(bad); }, event_error));
}

}  // namespace
