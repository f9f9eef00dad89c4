#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <vector>

// One row of the Mods tab: a pack folder inside the mods folder and whether
// the player ticked it.
struct ModPackRow {
    std::filesystem::path name;
    bool ticked = false;

    bool operator==(const ModPackRow&) const = default;
};

// The pack list as the Mods tab shows it: every pack in display order (the
// first ticked one has the highest priority) and the selected row.
struct ModPackList {
    std::vector<ModPackRow> rows;
    std::optional<std::size_t> selected;
};

// Lists the packs of the mods folder: its sub-folders that hold an "afs"
// folder (any case), except its own "afs" folder of loose files, and only
// names the settings file can carry. The enabled packs come first in priority
// order, then the others by name (case matters); row 0 is selected.
// A missing mods folder lists nothing. A file-system failure raises its error,
// with the rows showing the packs found before it.
void scan_mod_packs(ModPackList& list, const std::filesystem::path& mods_folder,
                    const std::vector<std::filesystem::path>& enabled_packs);

// Rows for the packs in the given order, ticked when enabled; `selected`
// names the selected row (past the end: none).
void fill_mod_pack_list(ModPackList& list, const std::vector<std::filesystem::path>& packs,
                        const std::vector<std::filesystem::path>& enabled_packs, std::size_t selected);

// The ticked rows' names in row order: the new enabled-pack list.
std::vector<std::filesystem::path> collect_enabled_packs(const ModPackList& list);

// Move up (step -1) and Move down (step +1) of the selected row: the ticks
// are taken into `enabled_packs` first so they survive. Returns false, with
// nothing changed, without a selection or at the end of the list.
bool move_mod_pack(ModPackList& list, std::vector<std::filesystem::path>& enabled_packs, int step);

// Refresh: takes the ticks into `enabled_packs`, then scans again, so that
// current ticks and order stay for the packs that still exist.
void refresh_mod_packs(ModPackList& list, const std::filesystem::path& mods_folder,
                       std::vector<std::filesystem::path>& enabled_packs);
