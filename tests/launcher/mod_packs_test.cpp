/*
 * Tests the mod pack list. scan_mod_packs reads a mods folder into rows of name and tick,
 * fill_mod_pack_list and move_mod_pack reorder those rows while keeping ticks, and
 * refresh_mod_packs rescans without losing the player's order. collect_enabled_packs then reads
 * the ticked names back in row order. A pack is any subfolder holding an inner folder named afs in
 * any letter case, while a top-level afs folder is never a pack. The list's selected index is
 * cleared when there are no rows and otherwise points at the first row after a scan. Filesystem
 * faults must surface as filesystem_error naming the failing operation.
 */
#include "launcher/mod_packs.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/expect_error.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using Names = std::vector<fs::path>;
using Rows = std::vector<ModPackRow>;

// A pack folder: `name` holding the named inner folder.
void make_pack(const fs::path& mods, const std::string& name, const std::string& inner = "afs") {
    // create_directories also makes the mods folder itself, so callers need not create it first.
    fs::create_directories(mods / name / inner);
}

// Row names in display order, for checks that ignore the ticks.
Names names_of(const ModPackList& list) {
    Names names;
    for (const ModPackRow& row : list.rows) names.push_back(row.name);
    return names;
}

TEST(ModPacks, ListsThePackFoldersOfTheModsFolder) {
    struct Case {
        const char* what;
        std::vector<std::string> packs;                           // each holds "afs"
        std::vector<std::pair<std::string, std::string>> others;  // folder, what it holds
        Names enabled;
        Rows expected;
    };
    // Each case gets a fresh mods folder. Expected rows list the enabled packs first, in their
    // given order, then the others sorted so that capitals come first ("A" before "b"). Enabled
    // names with no folder, and names with ':' or '\\', are dropped.
    const Case cases[] = {
        {"the loose-files folder is no pack", {"afs", "p"}, {}, {}, {{"p", false}}},
        {"nor in capitals", {"AFS", "Afs", "p"}, {}, {}, {{"p", false}}},
        {"a folder without afs", {"p"}, {{"q", "other"}}, {}, {{"p", false}}},
        {"inner afs in any case", {}, {{"q", "Afs"}}, {}, {{"q", false}}},
        {"capitals sort first", {"b", "A"}, {}, {}, {{"A", false}, {"b", false}}},
        {"enabled first, in priority order",
         {"a", "b", "c", "d"},
         {},
         {"d", "b"},
         {{"d", true}, {"b", true}, {"a", false}, {"c", false}}},
        {"vanished packs are gone", {"a"}, {}, {"gone", "a"}, {{"a", true}}},
        {"names the settings file cannot carry", {"a", "x:y", "back\\slash"}, {}, {}, {{"a", false}}},
        {"no packs", {}, {}, {"a"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test_support::TempDir dir;
        const fs::path mods = dir / "mods";
        fs::create_directories(mods);
        for (const std::string& pack : c.packs) make_pack(mods, pack);
        for (const auto& [folder, inner] : c.others) make_pack(mods, folder, inner);
        ModPackList list;
        scan_mod_packs(list, mods, c.enabled);
        EXPECT_EQ(list.rows, c.expected);
        // Selection lands on row 0 whenever any row exists, and is empty otherwise.
        EXPECT_EQ(list.selected, c.expected.empty() ? std::nullopt : std::optional<std::size_t>(0));
    }
}

TEST(ModPacks, AnAfsFileOrAMissingModsFolderListsNothing) {
    test_support::TempDir dir;
    // Here afs is a regular file, so "p" does not count as a pack.
    test_support::write_file(dir / "mods" / "p" / "afs", std::string_view("file"));
    // The stale row and selection must be cleared, not kept, when a scan finds nothing.
    ModPackList list{.rows = {{"old", true}}, .selected = 0};
    scan_mod_packs(list, dir / "mods", {});
    EXPECT_TRUE(list.rows.empty());
    scan_mod_packs(list, dir / "missing", {});
    EXPECT_TRUE(list.rows.empty());
    EXPECT_FALSE(list.selected);
}

TEST(ModPacks, MovesKeepTheTicksAndStopAtTheEnds) {
    ModPackList list;
    Names enabled = {"b"};
    // Only "b" is enabled, so the rows read b, a, c, and row 0 starts selected.
    fill_mod_pack_list(list, {"a", "b", "c"}, enabled, 0);
    // Moving the top row up fails and changes nothing.
    EXPECT_FALSE(move_mod_pack(list, enabled, -1));
    list.rows[0].ticked = true;  // the player ticks "a"
    // Moving a row carries its tick with it, and the selection follows the moved row to index 1.
    EXPECT_TRUE(move_mod_pack(list, enabled, +1));
    EXPECT_EQ(list.rows, (Rows{{"b", true}, {"a", true}, {"c", false}}));
    EXPECT_EQ(list.selected, 1u);
    EXPECT_TRUE(move_mod_pack(list, enabled, +1));
    EXPECT_EQ(names_of(list), (Names{"b", "c", "a"}));
    // "a" is now last, so a further move down fails.
    EXPECT_FALSE(move_mod_pack(list, enabled, +1));
    // Ticked rows in row order: "b" first, then "a".
    EXPECT_EQ(collect_enabled_packs(list), (Names{"b", "a"}));

    list.selected.reset();
    // With no selection, a move is refused.
    EXPECT_FALSE(move_mod_pack(list, enabled, -1));
}

TEST(ModPacks, RefreshKeepsTicksAndOrderAndAddsNewPacksUnticked) {
    test_support::TempDir dir;
    const fs::path mods = dir / "mods";
    for (const char* name : {"a", "b", "c"}) make_pack(mods, name);
    ModPackList list;
    Names enabled;
    scan_mod_packs(list, mods, enabled);
    list.rows[2].ticked = true;
    list.rows[1].ticked = true;
    list.selected = 1;
    // Rows are now a, c, b, with c and b ticked and b selected.
    ASSERT_TRUE(move_mod_pack(list, enabled, +1));  // "b" below "c"
    make_pack(mods, "0new");
    fs::remove_all(mods / "a");

    // After the rescan, the vanished "a" is gone and the ticked c and b keep their order. The new
    // "0new" follows unticked even though its name sorts first, and the enabled list is rewritten
    // to match.
    refresh_mod_packs(list, mods, enabled);
    EXPECT_EQ(list.rows, (Rows{{"c", true}, {"b", true}, {"0new", false}}));
    EXPECT_EQ(enabled, (Names{"c", "b"}));
}

TEST(ModPacks, FileSystemFaultsNameTheirOperation) {
    struct Case {
        const char* what;
        fs::path link;  // inside the temporary folder
        const char* operation;
    };
    const Case cases[] = {
        {"the mods folder", "mods", "status"},
        {"a pack", "mods/p", "directory_entry::status"},
        {"a pack's afs", "mods/p/afs", "status"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test_support::TempDir dir;
        // For the mods folder case nothing else is made, because the link itself takes the
        // folder's place.
        if (c.link != "mods") make_pack(dir / "mods", "a");
        // The link at each path makes the named filesystem operation fail, and the returned text
        // is the message the raised error must carry.
        const std::string message = test_support::make_looping_link(dir.path() / c.link, c.operation);
        ModPackList list{.rows = {{"old", true}}, .selected = 0};
        EXPECT_TRUE(test_support::raises<fs::filesystem_error>(
            [&] { scan_mod_packs(list, dir / "mods", {}); }, message));
        // Only packs found before the fault are shown, never the old rows.
        for (const ModPackRow& row : list.rows) EXPECT_EQ(row.name, "a");
    }
}

}  // namespace
