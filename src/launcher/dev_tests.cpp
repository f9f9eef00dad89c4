/*
 * Lays out the Developer Tools tab for a test mode, fills in its targets from the disc archive,
 * and turns the tab's selections into the game's command-line arguments. `dev_tab_for_mode` runs
 * `dev_tab_layout` first and then `list_test_targets`. The option and party indexes the tab offers
 * are later converted by `dev_test_arguments`. Modes 2 and 7 share the battle layout, and mode 6
 * has the story stages.
 */
#include "launcher/dev_tests.hpp"

#include <fmt/format.h>

#include <stdexcept>

#include "data/disc_folder.hpp"
#include "platform/file_names.hpp"

namespace {

// Indexed by mode, one text for each entry of `test_mode_labels`.
constexpr std::array<std::string_view, 8> descriptions{
    "Select a test to skip the title and opening. Run test keeps this launcher open. Launch game always "
    "starts "
    "normally.",
    "F6 shows floors, blockers and triggers. F7 toggles free camera. Use WASD, arrows and Q/E to fly.",
    "Choose a formation from the disc. Numbers show the five enemy slots. F7 toggles free camera. F12 exits.",
    "Play the selected scene with its dialogue and audio. Enter or Escape ends playback.",
    "Left and Right change tracks. Space pauses or resumes playback. Escape exits.",
    "Left and Right change cues. Space replays the selected effect. Escape exits.",
    "Start at the selected map and stage with a test party. Earlier quest decisions and inventory are not "
    "replayed.",
    "Preview the original camera path in a sample encounter. Space pauses. Left and Right step one frame. R "
    "restarts.",
};

bool is_battle_mode(int mode) {
    return mode == 2 || mode == 7;
}

// The tools whose targets cannot be listed at all without the archive.
bool needs_archive(int mode) {
    // The battle tools plus modes 4 and 5 cannot list any targets without the archive.
    return mode == 2 || mode == 4 || mode == 5 || mode == 7;
}

}  // namespace

TestOptionVisibility test_option_visibility(int mode, int tab) {
    // On any other tab, all three controls stay hidden.
    if (tab != developer_tab) return {};
    if (is_battle_mode(mode)) return {true, true, true};
    if (mode == 6) return {true, true, false};
    return {};
}

DevTab dev_tab_layout(int mode) {
    DevTab tab;
    // Mode 0 is Off and has no targets to choose.
    tab.target_enabled = mode > 0;
    tab.option_enabled = is_battle_mode(mode) || mode == 6;
    tab.party_enabled = is_battle_mode(mode);
    tab.options_label = is_battle_mode(mode) ? "Arena / party" : mode == 6 ? "Story stage" : "Options";
    // A mode outside the table keeps an empty description.
    if (mode >= 0 && mode < static_cast<int>(descriptions.size())) tab.description = descriptions[mode];
    if (is_battle_mode(mode)) {
        // Option index 0 is "Terrain 1", which is why `dev_test_arguments` adds 1 to the option
        // index.
        for (int terrain = 1; terrain <= 7; ++terrain)
            tab.options.push_back(fmt::format("Terrain {}", terrain));
        tab.parties = {"VK solo", "VK + Drusk", "VK + Drusk + Iluin"};
    } else if (mode == 6) {
        for (int stage = 1; stage <= 156; ++stage) tab.options.push_back(fmt::format("Stage {}", stage));
    }
    return tab;
}

void list_test_targets(DevTab& tab, int mode, const std::filesystem::path& disc_folder) {
    // With Off or a negative mode, nothing is read and "Run test" stays disabled.
    if (mode <= 0) return;
    // No folder means no archive, never one in the working folder.
    const std::filesystem::path archive = disc_folder.empty() ? disc_folder : disc_archive_path(disc_folder);
    // A missing archive only matters for the tools that need it; the other modes go on to the
    // catalogue with whatever path they have. File-system errors from the check are raised.
    if (needs_archive(mode) && !platform::is_regular_file_or_raise(archive)) {
        tab.description = "Select your extracted US disc folder above to read the test list.";
        return;
    }
    tab.targets = build_test_catalogue(mode, archive);
    // "Run test" is enabled only when the catalogue returned at least one target.
    tab.run_enabled = !tab.targets.empty();
}

DevTab dev_tab_for_mode(int mode, const std::filesystem::path& disc_folder) {
    DevTab tab = dev_tab_layout(mode);
    list_test_targets(tab, mode, disc_folder);
    return tab;
}

std::vector<std::string> dev_test_arguments(int mode, const std::vector<TestTarget>& targets,
                                            std::optional<std::size_t> target,
                                            std::optional<std::size_t> option,
                                            std::optional<std::size_t> party) {
    if (!target || *target >= targets.size()) throw std::runtime_error("Choose a test target.");
    // Party index 0 and no selection both give 0; higher indexes pass through unchanged.
    const std::size_t party_number = party && *party >= 1 ? *party : 0;
    // For example, mode 2 with target id 15, option index 2 and party 1 gives "--dev" "2" "15" "3"
    // "1".
    const std::size_t option_number = option ? *option + 1 : 0;
    return {"--dev", fmt::format("{}", mode), fmt::format("{}", targets[*target].id),
            fmt::format("{}", option_number), fmt::format("{}", party_number)};
}
