/*
 * Tests for the developer test catalogue, which builds a list of targets for each developer tool
 * from a disc archive and checks the global developer selection against those lists. The DevDisc
 * fixture builds one archive for the whole suite, with field, camera and sound modules in entries
 * 8, 9 and 10 and an encounter table in entry 17356. Each DevDisc test starts from default
 * launcher settings and clears g_dev_selection when it ends, because validate_dev_selection is
 * only ever given a path and the tests set the selection first. Other tests build small archives
 * or raw module bytes to reach missing exports, truncated tables and file-system faults, or call
 * the detail builders directly on bytes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "data/dev_catalogue.hpp"
#include "settings/launcher_settings.hpp"
#include "support/afs_writer.hpp"
#include "support/dev_disc_writer.hpp"
#include "support/encounter_writer.hpp"
#include "support/expect_error.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using test_support::raises;

// Expected texts: the first for a selection outside the catalogue, the second for the
// std::out_of_range raised by bounds-checked reads of short tables.
constexpr const char* invalid_selection = "Invalid developer test selection";
constexpr const char* out_of_range = "invalid vector subscript";

// Finds the first target with this id and returns its label, or nullopt if there is none, so a
// test can tell an absent target from a wrong label.
std::optional<std::string> label_of(const std::vector<TestTarget>& list, std::int32_t id) {
    auto it = std::find_if(list.begin(), list.end(), [&](const TestTarget& t) { return t.id == id; });
    if (it == list.end()) return std::nullopt;
    return it->label;
}

// Keeps list order, so a comparison also checks the order in which the catalogue emits targets.
std::vector<std::int32_t> ids_of(const std::vector<TestTarget>& list) {
    std::vector<std::int32_t> ids;
    for (const TestTarget& t : list) ids.push_back(t.id);
    return ids;
}

// Teams 5, 2 (twice) and 7 of the world encounter table, eight formations.
Bytes encounter_block() {
    test_support::EncounterBlockWriter w;
    w.n = 2;
    // Teams name formations by index. The repeated 2 and the 0xFFFF slot let
    // TeamsListEachFormationOnce check that each formation appears once and empty slots are
    // skipped: its expected list holds only 2, 5 and 7.
    w.teams = {5, 2, 0xFFFF, 2, 7};
    // Unused member slots are 0xFFFF and show as "-". Formation 7 ends in 65534, which is shown as
    // a number, so only 0xFFFF counts as empty.
    w.formations.resize(8, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF});
    w.formations[2] = {1, 2, 3, 4, 5};
    w.formations[5] = {12, 13, 0xFFFF, 0xFFFF, 0xFFFF};
    w.formations[7] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 65534};
    return w.bytes();
}

// A disc archive whose modules carry everything every tool needs.
class DevDisc : public ::testing::Test {
  protected:
    // Builds the archive once for every test of the suite. The third field-module name is split
    // into two literals so that the hex escape \x7F stops there and does not take the hex letters
    // of "deep". RoomsCarryAreaAndMapNames expects that name and "FM_Vel ia_town1" to appear as
    // "deep" and "town1". In the sound table, track 1 plays entry 100 and track 2 is 0xFFFF.
    // Camera record 100 is marked 0xFFFF, so CameraShots lists only shots 0, 7 and 359.
    static void SetUpTestSuite() {
        dir_ = std::make_unique<test_support::TempDir>();
        test_support::AfsWriter afs;
        afs.sd0_entry(8, test_support::field_module({{3, 17489, "FM_Vel ia_town1"},
                                                     {12, 18407, "ruin_room1"},
                                                     {13, 18407,
                                                      "ruin_\x01\x7F"
                                                      "deep"}})
                             .bytes())
            .sd0_entry(9, test_support::camera_module(
                              {{0, 1, 0, 90}, {7, 2, 1, -1}, {100, 0xFFFF, 1, 5}, {359, 0xFFFE, 3, 120}})
                              .bytes())
            .sd0_entry(10, test_support::sound_module({5, 100, 0xFFFF}).bytes())
            .sd0_entry(17356, test_support::encounter_entry(encounter_block()));
        afs.write(archive());
    }
    // Deleting the TempDir removes the shared archive after the last test of the suite.
    static void TearDownTestSuite() { dir_.reset(); }
    void SetUp() override { g_launcher_settings = default_launcher_settings(); }
    // Clears the selection so that a later test, including a fixture-free one, never sees a
    // selection left behind here.
    void TearDown() override { g_dev_selection = {}; }

    static fs::path archive() { return *dir_ / "AFSLIST0.AFS"; }

    // Static inline, so one directory outlives each test and is created and removed once per
    // suite.
    static inline std::unique_ptr<test_support::TempDir> dir_;
};

TEST_F(DevDisc, SelectionIsCheckedAgainstTheCatalogue) {
    struct Case {
        DevSelection selection;
        const char* error;  // null: accepted
    };
    // The boundaries come in pairs on each side of every range. Tool 0 takes any target. Tools 8
    // and -1 take nothing. For tool 6 the option runs from 1 to 156 with any party. For tools 2
    // and 7 the option runs from 1 to 7 and the party from 0 to 2. Tool 3 has no cutscene 30. Tool
    // 4 refuses target 0 and any track stored as 0xFFFF. Tool 5 starts at effect 252.
    const Case cases[] = {
        {{0, 12345, -1, -1}, nullptr},
        {{8, 0, 0, 0}, invalid_selection},
        {{-1, 0, 0, 0}, invalid_selection},
        {{1, 17489, 0, 0}, nullptr},
        {{1, 4, -7, 99}, nullptr},
        {{1, 17507, 0, 0}, invalid_selection},  // neither town nor dungeon
        {{6, 17489, 1, 0}, nullptr},
        {{6, 17489, 156, 0}, nullptr},
        {{6, 17489, 0, 0}, invalid_selection},
        {{6, 17489, 157, 0}, invalid_selection},
        {{6, 17489, 1, -4}, nullptr},  // the story stage takes any party
        {{6, 17489, 156, 99}, nullptr},
        {{2, 5, 1, 0}, nullptr},
        {{2, 2, 7, 2}, nullptr},
        {{2, 5, 1, 3}, invalid_selection},
        {{2, 5, 1, -1}, invalid_selection},
        {{2, 5, 0, 0}, invalid_selection},
        {{2, 5, 8, 0}, invalid_selection},
        {{2, 3, 1, 0}, invalid_selection},  // a formation no team uses
        {{3, 40, -5, 99}, nullptr},
        {{3, 30, 0, 0}, invalid_selection},
        {{4, 1, 0, 0}, nullptr},
        {{4, 2, 0, 0}, invalid_selection},  // table holds 0xFFFF
        {{4, 0, 0, 0}, invalid_selection},
        {{4, 1, 200, 7}, nullptr},
        {{5, 272, 0, 0}, nullptr},
        {{5, 251, 0, 0}, invalid_selection},
        {{5, 317, -1, 5}, nullptr},
        {{7, 359, 7, 2}, nullptr},
        {{7, 0, 8, 0}, invalid_selection},
        {{7, 1, 1, 0}, invalid_selection},    // record 1 is absent
        {{7, 100, 1, 0}, invalid_selection},  // record 100 is marked 0xFFFF
        {{7, 0, 0, 0}, invalid_selection},
        {{7, 0, 1, 3}, invalid_selection},
        {{7, 0, 1, -1}, invalid_selection},
    };
    for (const Case& c : cases) {
        g_dev_selection = c.selection;
        // Prints the four fields as one vector, so a failed case shows which selection it was.
        const std::string what = ::testing::PrintToString(
            std::vector<int>{c.selection.tool, c.selection.target, c.selection.option, c.selection.party});
        if (c.error) {
            EXPECT_TRUE(raises<std::runtime_error>([] { validate_dev_selection(archive()); }, c.error))
                << what;
        } else {
            EXPECT_NO_THROW(validate_dev_selection(archive())) << what;
        }
    }
}

// Each module is sized to hold the table the catalogue reads. The camera module reserves 360
// records of 44 bytes from offset 1,009,224, and the u16 at that offset marks record 0 present.
// The sound module reserves 146 bytes past sndFileTbl, which is 73 tracks of 2 bytes each.
TEST_F(DevDisc, SelectionNeedsTheToolsModuleExports) {
    test_support::TempDir dir;
    const fs::path bare = dir / "AFSLIST0.AFS";
    test_support::AfsWriter afs;
    // Each module exports what the catalogue reads but not the tool's routine.
    afs.sd0_entry(8, test_support::Snr1Writer()
                         .reserve(0x60)
                         .symbol("FMAP_glb_map2fileId", 0x40)
                         .symbol("num2mapname", 0x50)
                         .bytes())
        .sd0_entry(9, test_support::Snr1Writer()
                          .reserve(1'009'224 + 360 * 44)
                          .u16(1'009'224, 1)
                          .symbol("SEC_StartCameraTest", 0x40)
                          .bytes())
        .sd0_entry(10, test_support::Snr1Writer().reserve(18800 + 146).symbol("sndFileTbl", 18800).bytes())
        .sd0_entry(17356, test_support::encounter_entry(encounter_block()));
    afs.write(bare);

    struct Case {
        DevSelection selection;
        const char* error;
    };
    // The last three cases also lack the routines, yet they fail as invalid selections. This shows
    // that target and range checks come before the export lookup.
    const Case cases[] = {
        {{1, 4, 0, 0}, "Missing developer export FMAP_haichi"},
        {{6, 4, 1, 0}, "Missing developer export FMAP_haichi"},
        {{2, 5, 1, 0}, "Missing developer export STST_StartSentoTest"},
        {{4, 3, 0, 0}, "Missing developer export SndTest_Start"},
        {{5, 300, 0, 0}, "Missing developer export SndTest_Start"},
        // The target and the ranges are checked before the modules.
        {{1, 17507, 0, 0}, invalid_selection},
        {{6, 4, 0, 0}, invalid_selection},
        {{4, 0, 0, 0}, invalid_selection},
    };
    for (const Case& c : cases) {
        g_dev_selection = c.selection;
        EXPECT_TRUE(raises<std::runtime_error>([&] { validate_dev_selection(bare); }, c.error)) << c.error;
    }
    // The cutscene viewer and the camera viewer need nothing more.
    g_dev_selection = {3, 0, 0, 0};
    EXPECT_NO_THROW(validate_dev_selection(bare));
    g_dev_selection = {7, 0, 1, 0};
    EXPECT_NO_THROW(validate_dev_selection(bare));
}

// Entry 9 exports STST_StartSentoTest but not SEC_StartCameraTest, so the battle simulator is
// refused for the missing camera export.
TEST_F(DevDisc, BattleSimulatorNeedsBothCameraModuleExports) {
    test_support::TempDir dir;
    const fs::path disc = dir / "AFSLIST0.AFS";
    test_support::AfsWriter afs;
    afs.sd0_entry(9, test_support::Snr1Writer().reserve(0x80).symbol("STST_StartSentoTest", 0x40).bytes())
        .sd0_entry(17356, test_support::encounter_entry(encounter_block()));
    afs.write(disc);
    g_dev_selection = {2, 5, 1, 0};
    EXPECT_TRUE(raises<std::runtime_error>([&] { validate_dev_selection(disc); },
                                           "Missing developer export SEC_StartCameraTest"));
}

// Covers tools that exist without a list (0, 8) and ids outside every tool (-1, 99999); each gives
// an empty list rather than an error.
TEST_F(DevDisc, ToolsWithoutACatalogueListNothing) {
    for (std::int32_t tool : {0, 8, -1, 99999})
        EXPECT_EQ(build_test_catalogue(tool, archive()), std::vector<TestTarget>{}) << tool;
}

// The archive's folder does not exist. Cutscene checks read no entry and pass. The room list falls
// back to the fixed targets with no map names. Tools 1 and 4 must open the archive and fail with
// its open error.
TEST_F(DevDisc, ArchiveErrorsPassThrough) {
    const fs::path missing = *dir_ / "nothing" / "AFSLIST0.AFS";
    g_dev_selection = {3, 11, 0, 0};
    EXPECT_NO_THROW(validate_dev_selection(missing));  // cutscenes come from no entry

    // Without an archive the room list lacks names, and the module check fails.
    EXPECT_EQ(build_test_catalogue(1, missing).size(), detail::room_targets().size());
    g_dev_selection = {1, 17489, 0, 0};
    EXPECT_TRUE(raises<std::runtime_error>([&] { validate_dev_selection(missing); },
                                           "Cannot open AFSLIST0.AFS in the selected data folder"));
    g_dev_selection = {4, 1, 0, 0};
    EXPECT_TRUE(raises<std::runtime_error>([&] { validate_dev_selection(missing); },
                                           "Cannot open AFSLIST0.AFS in the selected data folder"));
}

// Only the first eight rooms are pinned: their order and the map names taken from the fixture's
// field module. Tool 6 shares the room list of tool 1.
TEST_F(DevDisc, RoomsCarryAreaAndMapNames) {
    const std::vector<TestTarget> rooms = build_test_catalogue(1, archive());
    const std::vector<TestTarget> first{
        {4, "World map   /   Khoros 01 coast"},
        {1, "Khoros 01   /   Room 1   /   room1 (12)   /   deep (13)"},
        {2, "Khoros 01   /   Room 2"},
        {3, "Khoros 01   /   Room 3"},
        {5, "Orphanage"},
        {6, "Desert town"},
        {7, "Ravine"},
        {17489, "Veloria   /   17489   /   town1 (3)"},
    };
    ASSERT_GE(rooms.size(), first.size());
    EXPECT_EQ(std::vector<TestTarget>(rooms.begin(), rooms.begin() + 8), first);
    EXPECT_EQ(build_test_catalogue(6, archive()), rooms);
}

TEST(DevCatalogue, RoomAreas) {
    const std::vector<TestTarget> rooms = detail::room_targets();
    // Ids on each side of area boundaries. A null label marks an id the room list leaves out, such
    // as 17507, which RoomsCarryAreaAndMapNames and the selection test also treat as neither town
    // nor dungeon.
    const std::pair<std::int32_t, const char*> cases[] = {
        {17489, "Veloria   /   17489"},
        {17505, "Veloria   /   17505"},
        {17507, nullptr},
        {17515, "Town interior   /   17515"},
        {17517, nullptr},
        {17519, "Veloria   /   17519"},
        {17529, "Veloria   /   17529"},
        {17531, "Port Halloway   /   17531"},
        {17567, "Port Halloway   /   17567"},
        {17569, "Durnhelm   /   17569"},
        {17663, "Durnhelm   /   17663"},
        {17671, "Town interior   /   17671"},
        {17717, "Town interior   /   17717"},
        {17719, "Quanli   /   17719"},
        {17769, "Quanli   /   17769"},
        {17771, "Black Market   /   17771"},
        {17793, "Black Market   /   17793"},
        {17803, "Sandreach   /   17803"},
        {17823, "Sandreach   /   17823"},
        {17939, "Town interior   /   17939"},
        {17943, "Town interior   /   17943"},
        {17953, "Quellspire   /   17953"},
        {17981, "Mining base   /   17981"},
        {18001, "Cindral   /   18001"},
        {18025, "Pirate base   /   18025"},
        {18041, "Kovrin base   /   18041"},
        {18043, nullptr},
        {18173, "Fort Vessin   /   18173"},
        {18179, "Dungeon   /   18179"},
        {18191, "Kesh   /   18191"},
        {18197, "Dungeon   /   18197"},
        {18257, "Dungeon   /   18257"},
        {18639, "Dungeon   /   18639"},
        {18645, "Dungeon   /   18645"},
        {18647, nullptr},
        {18649, "Dungeon   /   18649"},
        {18653, "Dungeon   /   18653"},
        {18855, nullptr},
        {17490, nullptr},
    };
    for (const auto& [id, label] : cases) {
        if (label) {
            EXPECT_EQ(label_of(rooms, id), std::optional<std::string>(label)) << id;
        } else {
            EXPECT_EQ(label_of(rooms, id), std::nullopt) << id;
        }
    }
}

TEST_F(DevDisc, TeamsListEachFormationOnce) {
    const std::vector<TestTarget> expected{
        {2, "Team 002   /    1  2  3  4  5"},
        {5, "Team 005   /    12  13  -  -  -"},
        {7, "Team 007   /    -  -  -  -  65534"},
    };
    // Targets come sorted by team number and show each formation's five members, with "-" for
    // empty slots.
    EXPECT_EQ(build_test_catalogue(2, archive()), expected);
}

TEST(DevCatalogue, EncounterTableErrors) {
    const Bytes good = encounter_block();
    Bytes bad_magic = good;
    // Spoils one byte of the block's leading tag so that the table is refused as a whole.
    bad_magic[2] = 'X';
    test_support::EncounterBlockWriter too_few_formations;
    too_few_formations.teams = {3};
    // Team 3 names a formation past the three stored, which must be reported as an unknown
    // formation and not as a short read.
    too_few_formations.formations.resize(3);
    test_support::EncounterBlockWriter long_team_list;
    long_team_list.n = 3;
    Bytes short_team_list = long_team_list.bytes();
    short_team_list.resize(2796 + 59);  // the 30th team number lacks a byte
    test_support::EncounterBlockWriter missing_slots;
    missing_slots.teams = {1};
    // Declares two formations but stores one, so reading formation 1 runs off the block and raises
    // out_of_range.
    missing_slots.formation_count = 2;
    missing_slots.formations.resize(1);  // formation 1 is not stored

    const std::pair<Bytes, const char*> runtime_cases[] = {
        {test_support::encounter_entry(bad_magic), "Invalid world encounter table"},
        {test_support::encounter_entry({'E', 'N', 'C'}), "Invalid world encounter table"},
        {test_support::encounter_entry(too_few_formations.bytes()), "Unknown formation"},
    };
    for (const auto& c : runtime_cases) {
        EXPECT_TRUE(raises<std::runtime_error>([&] { detail::team_targets(c.first); }, c.second)) << c.second;
    }
    // The block offset points beside the block, or past the entry.
    for (std::uint8_t offset_top : {0x00, 0xFF}) {
        Bytes entry = test_support::encounter_entry(good);
        entry[60] = 68;
        entry[63] = offset_top;
        EXPECT_TRUE(raises<std::runtime_error>([&] { detail::team_targets(entry); },
                                               "Invalid world encounter table"));
    }

    // These faults come from reads past the data, so they surface as std::out_of_range rather than
    // as a table error.
    const Bytes range_cases[] = {
        Bytes(63, 0),  // no block offset
        test_support::encounter_entry(short_team_list),
        test_support::encounter_entry(missing_slots.bytes()),
    };
    for (const Bytes& entry : range_cases) {
        EXPECT_TRUE(raises<std::out_of_range>([&] { detail::team_targets(entry); }, out_of_range));
    }
}

// The block holds eight formations, so index 8 is unknown. 29 bytes cannot hold both counts. With
// 30 bytes the counts fit, but formation 0 still lies past them.
TEST(DevCatalogue, ReadFormation) {
    const Bytes block = encounter_block();
    EXPECT_EQ(read_formation(block, 5), (Formation{{12, 13, 0xFFFF, 0xFFFF, 0xFFFF}}));
    EXPECT_EQ(read_formation(block, 2), (Formation{{1, 2, 3, 4, 5}}));
    EXPECT_TRUE(raises<std::runtime_error>([&] { read_formation(block, 8); }, "Unknown formation"));
    EXPECT_TRUE(
        raises<std::out_of_range>([&] { read_formation(std::span(block).first(29), 0); }, out_of_range));
    // Thirty bytes hold both counts; formation 0 still lies past them.
    EXPECT_TRUE(
        raises<std::out_of_range>([&] { read_formation(std::span(block).first(30), 0); }, out_of_range));
}

TEST(DevCatalogue, Cutscenes) {
    // The path is never opened: the cutscene list is fixed, holding ids 0 to 40 without 30, so 40
    // targets.
    const std::vector<TestTarget> list = build_test_catalogue(3, "no archive needed");
    std::vector<std::int32_t> expected_ids;
    for (std::int32_t id = 0; id <= 40; ++id) {
        if (id != 30) expected_ids.push_back(id);
    }
    EXPECT_EQ(ids_of(list), expected_ids);
    const std::pair<std::int32_t, const char*> cases[] = {
        {0, "00   /   Opening"},         {3, "03   /   Opening"},      {4, "04   /   Khoros 01"},
        {7, "07   /   Khoros 01"},       {8, "08   /   Maevin"},       {10, "10   /   Maevin"},
        {11, "11   /   Orphanage fire"}, {12, "12   /   Orphanage"},   {14, "14   /   Orphanage"},
        {15, "15   /   Quellspire"},     {18, "18   /   Quellspire"},  {19, "19   /   Bedroom"},
        {20, "20   /   Fort Vessin"},    {21, "21   /   Fort Vessin"}, {22, "22   /   Grumm"},
        {23, "23   /   Khoros 02"},      {24, "24   /   Brakka"},      {25, "25   /   Jorvo rescue"},
        {27, "27   /   Jorvo rescue"},   {28, "28   /   Skarn"},       {29, "29   /   Skarn"},
        {31, "31   /   Story"},          {39, "39   /   Story"},       {40, "40   /   Kovrin base"},
    };
    for (const auto& [id, label] : cases)
        EXPECT_EQ(label_of(list, id), std::optional<std::string>(label)) << id;
}

TEST_F(DevDisc, MusicTracksFromTheSoundModuleTable) {
    const std::vector<TestTarget> expected{{1, "01   /   Early field   /   AFS 100"}};
    EXPECT_EQ(build_test_catalogue(4, archive()), expected);

    // Every named track of a full table; track 0 is never listed.
    std::vector<std::uint16_t> tracks(73);
    for (std::uint16_t t = 0; t < 73; ++t) tracks[t] = static_cast<std::uint16_t>(1000 + t);
    tracks[40] = 0xFFFF;
    const std::vector<TestTarget> list = detail::music_targets(test_support::sound_module(tracks).bytes());
    ASSERT_EQ(list.size(), 71u);
    EXPECT_EQ(list.front(), (TestTarget{1, "01   /   Early field   /   AFS 1001"}));
    EXPECT_EQ(label_of(list, 40), std::nullopt);
    EXPECT_EQ(label_of(list, 60), "60   /   Flashback   /   AFS 1060");
    EXPECT_EQ(label_of(list, 61), "61   /   Music   /   AFS 1061");
    EXPECT_EQ(label_of(list, 68), "68   /   Music   /   AFS 1068");
    EXPECT_EQ(label_of(list, 69), "69   /   Inn   /   AFS 1069");
    EXPECT_EQ(list.back(), (TestTarget{72, "72   /   Quest complete   /   AFS 1072"}));
}

// The table's 73 two-byte entries from 1000 − 145 end at byte 1001, one past the 1000-byte module.
// Without a sndFileTbl export, both the music and the effect lists fail.
TEST(DevCatalogue, MusicTableMustLieInTheModule) {
    // The table's last entry would be the module's last two bytes but one is missing.
    const Bytes cut =
        test_support::Snr1Writer().tables_at(0x40).reserve(1000).symbol("sndFileTbl", 1000 - 145).bytes();
    EXPECT_TRUE(raises<std::out_of_range>([&] { detail::music_targets(cut); }, out_of_range));
    const Bytes unnamed = test_support::Snr1Writer().reserve(20000).symbol("SndTest_Start", 0x40).bytes();
    EXPECT_TRUE(raises<std::runtime_error>([&] { detail::music_targets(unnamed); },
                                           "Missing developer export sndFileTbl"));
    EXPECT_TRUE(raises<std::runtime_error>([&] { detail::effect_targets(unnamed); },
                                           "Missing developer export sndFileTbl"));
}

TEST_F(DevDisc, SoundEffects) {
    const std::vector<TestTarget> list = build_test_catalogue(5, archive());
    // Effects 252 to 317 inclusive make 66 targets, each labelled with its id in three hex digits,
    // for example 252 as 0x0FC.
    ASSERT_EQ(list.size(), 66u);
    EXPECT_EQ(list.front(), (TestTarget{252, "0x0FC   /   Cursor"}));
    EXPECT_EQ(list.back(), (TestTarget{317, "0x13D   /   Guard effect"}));
    EXPECT_EQ(label_of(list, 272), "0x110   /   Missile (silent)");
    EXPECT_EQ(label_of(list, 273), "0x111   /   Bazooka");
    EXPECT_EQ(label_of(list, 294), "0x126   /   Suit landing (silent)");
    std::vector<std::int32_t> silent;
    for (const TestTarget& t : list) {
        if (t.label.ends_with(" (silent)")) silent.push_back(t.id);
    }
    EXPECT_EQ(silent, (std::vector<std::int32_t>{272, 279, 285, 288, 289, 294}));
}

TEST_F(DevDisc, CameraShots) {
    const std::vector<TestTarget> expected{
        {0, "Shot 000   /   World   /   90 frames"},
        {7, "Shot 007   /   Relative   /   -1 frames"},
        {359, "Shot 359   /   Relative   /   120 frames"},
    };
    // Record 100 is marked 0xFFFF and records without a presence word are left out, so three shots
    // remain.
    EXPECT_EQ(build_test_catalogue(7, archive()), expected);
}

TEST(DevCatalogue, CameraShotRecordsMustLieInTheModule) {
    // Modules that end inside the records: tables first, records last.
    auto module = [](std::uint32_t end) {
        test_support::Snr1Writer m;
        m.tables_at(0x40).reserve(end).symbol("SEC_StartCameraTest", 0x40);
        return m;
    };
    constexpr std::uint32_t first = 1'009'224;
    constexpr std::uint32_t last = first + 359 * 44;
    // The presence word is the u16 at the start of a record and the frame count is a u32 at 40.
    // The last case ends at last + 43, so the count's fourth byte is missing. When record 0 is
    // absent, the next read is record 1, at first + 44.
    const std::pair<Bytes, const char*> cases[] = {
        {module(first + 1).bytes(), "presence word of record 0 cut"},
        {module(first + 2).u16(first, 1).bytes(), "record 0 present, its kind missing"},
        {module(first + 2).bytes(), "record 0 absent, record 1 missing"},
        {module(last + 43).u16(last, 1).bytes(), "frame count of record 359 cut"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(raises<std::out_of_range>([&] { detail::shot_targets(c.first); }, out_of_range))
            << c.second;
    }
    // Ending at last + 2 leaves all 360 presence words readable and all zero, so the list is
    // empty. At last + 44, record 359 is present with a count of 9.
    EXPECT_EQ(detail::shot_targets(module(last + 2).bytes()), std::vector<TestTarget>{});
    EXPECT_EQ(detail::shot_targets(module(last + 44).u16(last, 1).u32(last + 40, 9).bytes()),
              (std::vector<TestTarget>{{359, "Shot 359   /   World   /   9 frames"}}));
    const Bytes unnamed = test_support::Snr1Writer().reserve(last + 44).bytes();
    EXPECT_TRUE(raises<std::runtime_error>([&] { detail::shot_targets(unnamed); },
                                           "Missing developer export SEC_StartCameraTest"));
    // The export is looked up before any record is read.
    const Bytes small_unnamed = test_support::Snr1Writer().reserve(0x80).bytes();
    EXPECT_TRUE(raises<std::runtime_error>([&] { detail::shot_targets(small_unnamed); },
                                           "Missing developer export SEC_StartCameraTest"));
}

// Two links pointing at each other make the status call fail. The fault is raised with the archive
// path, not treated as a missing archive.
TEST(DevCatalogue, RoomListRaisesStatusFaults) {
    test_support::TempDir dir;
    const fs::path loop = dir / "AFSLIST0.AFS";
    fs::create_symlink(dir / "other", loop);
    fs::create_symlink(loop, dir / "other");
    try {
        build_test_catalogue(1, loop);
        ADD_FAILURE() << "no error for a loop of links";
    } catch (const fs::filesystem_error& e) {
        EXPECT_EQ(e.path1(), loop);
        EXPECT_EQ(e.code(), std::errc::too_many_symbolic_link_levels);
        EXPECT_NE(std::string(e.what()).find("status"), std::string::npos) << e.what();
    }
    // A path through a file counts as missing: the list comes without names.
    test_support::write_file(dir / "file", std::string_view("x"));
    // A path that runs through a regular file counts as absent, so the list falls back to the
    // fixed room targets.
    EXPECT_EQ(build_test_catalogue(6, dir / "file" / "AFSLIST0.AFS"), detail::room_targets());
}

TEST(DevSelection, RoomToolsAreMapExplorerAndStoryStage) {
    // Only tools 1 and 6 pick rooms. The selection is reset afterwards because this test has no
    // fixture to clear it.
    for (std::int32_t tool = -1; tool <= 8; ++tool) {
        g_dev_selection.tool = tool;
        EXPECT_EQ(is_room_tool(), tool == 1 || tool == 6) << tool;
    }
    g_dev_selection = {};
}

}  // namespace
