/*
 * Finds mod packs in the mods folder, orders them, and keeps them as ticked rows in a
 * `ModPackList`. A pack is a subfolder holding an "afs" folder. A scan orders packs with the
 * enabled ones first in priority order, then fills the rows. Moving and refreshing read the ticks
 * back from the rows before rebuilding, so the enabled list always follows what the rows show.
 * File-system errors are raised only after the list has been rebuilt from the packs found so far.
 */
#include "launcher/mod_packs.hpp"

#include <algorithm>
#include <system_error>

#include "platform/file_names.hpp"
#include "settings/launcher_settings.hpp"

namespace fs = std::filesystem;

namespace {

bool is_directory(const fs::path& path, const char* operation) {
    return fs::is_directory(platform::status_allowing_absence(path, operation));
}

bool is_pack(const fs::directory_entry& entry) {
    std::error_code ec;
    const fs::file_status status = entry.status(ec);
    // An entry that is no longer found counts as not a pack; any other status error is raised.
    if (ec && status.type() != fs::file_type::not_found) {
        throw fs::filesystem_error("directory_entry::status", entry.path(), ec);
    }
    if (!fs::is_directory(status)) return false;
    const std::string name = entry.path().filename().string();
    // The mods folder's own "afs" holds the loose files; a name the settings
    // file cannot carry would be dropped at the next start.
    if (platform::equal_ignoring_ascii_case(name, "afs") || !is_plain_folder_name(name)) return false;
    // A folder is a pack only when it holds an "afs" subfolder, matched in any letter case.
    return is_directory(platform::find_name_ignoring_case(entry.path(), "afs"), "status");
}

void append_packs(std::vector<fs::path>& packs, const fs::path& mods_folder) {
    // A mods folder that is missing, or is not a directory, gives no packs.
    if (!is_directory(mods_folder, "status")) return;
    std::error_code ec;
    fs::directory_iterator it(mods_folder, ec);
    if (ec) throw fs::filesystem_error("directory_iterator::directory_iterator", mods_folder, ec);
    for (const fs::directory_iterator end; it != end;) {
        // Only the folder name is kept, which is how the settings name enabled packs.
        if (is_pack(*it)) packs.push_back(it->path().filename());
        it.increment(ec);
        if (ec) throw fs::filesystem_error("directory_iterator::operator++", mods_folder, ec);
    }
}

// The enabled packs first in priority order, then the rest by name.
void order_packs(std::vector<fs::path>& packs, const std::vector<fs::path>& enabled) {
    // Sorting by name first lets the stable rank sort keep name order within each rank.
    std::sort(packs.begin(), packs.end());
    const auto rank = [&](const fs::path& name) {
        // A name that is not enabled ranks as `enabled.size()`, so all of them tie and go last.
        // For example, enabled {b, a} and packs {a, b, c} give b, a, c.
        return std::find(enabled.begin(), enabled.end(), name) - enabled.begin();
    };
    std::stable_sort(packs.begin(), packs.end(),
                     [&](const fs::path& a, const fs::path& b) { return rank(a) < rank(b); });
}

}  // namespace

void scan_mod_packs(ModPackList& list, const fs::path& mods_folder,
                    const std::vector<fs::path>& enabled_packs) {
    std::vector<fs::path> packs;
    // On a failure, the packs found so far still replace the rows before the error is raised
    // again.
    try {
        append_packs(packs, mods_folder);
    } catch (...) {
        // Rows left over from the last scan would tie ticks to other names.
        order_packs(packs, enabled_packs);
        fill_mod_pack_list(list, packs, enabled_packs, 0);
        throw;
    }
    order_packs(packs, enabled_packs);
    fill_mod_pack_list(list, packs, enabled_packs, 0);
}

void fill_mod_pack_list(ModPackList& list, const std::vector<fs::path>& packs,
                        const std::vector<fs::path>& enabled_packs, std::size_t selected) {
    list.rows.clear();
    for (const fs::path& name : packs) {
        const bool ticked =
            std::find(enabled_packs.begin(), enabled_packs.end(), name) != enabled_packs.end();
        list.rows.push_back({name, ticked});
    }
    list.selected.reset();
    // A selection past the end, including any selection in an empty list, leaves nothing selected.
    if (selected < list.rows.size()) list.selected = selected;
}

std::vector<fs::path> collect_enabled_packs(const ModPackList& list) {
    std::vector<fs::path> enabled;
    for (const ModPackRow& row : list.rows) {
        if (row.ticked) enabled.push_back(row.name);
    }
    return enabled;
}

bool move_mod_pack(ModPackList& list, std::vector<fs::path>& enabled_packs, int step) {
    if (!list.selected) return false;
    const std::size_t from = *list.selected;
    const std::size_t to = from + static_cast<std::size_t>(step);  // wraps past the top, caught below
    // This also catches a step of -1 from row 0, since the index wraps.
    if (to >= list.rows.size()) return false;
    // The ticks are read first, so the swap moves each tick with its row and `enabled_packs` takes
    // the new priority order.
    enabled_packs = collect_enabled_packs(list);
    std::vector<fs::path> packs;
    for (const ModPackRow& row : list.rows) packs.push_back(row.name);
    std::swap(packs[from], packs[to]);
    // The selection follows the moved row.
    fill_mod_pack_list(list, packs, enabled_packs, to);
    return true;
}

void refresh_mod_packs(ModPackList& list, const fs::path& mods_folder, std::vector<fs::path>& enabled_packs) {
    // The ticked rows, in their current order, become the priority order for the rescan. Newly
    // found packs start unticked.
    enabled_packs = collect_enabled_packs(list);
    scan_mod_packs(list, mods_folder, enabled_packs);
}
