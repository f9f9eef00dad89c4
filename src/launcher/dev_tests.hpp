#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/dev_catalogue.hpp"

// The test modes of the Developer Tools tab; mode m > 0 is developer tool m.
inline constexpr std::array<std::string_view, 8> test_mode_labels{
    "Off",           "Map explorer", "Battle simulator", "Cutscene viewer", "Music and jingles",
    "Sound effects", "Story stage",  "Battle camera"};

// Index of the Developer Tools tab among the dialog's four tabs.
inline constexpr int developer_tab = 3;

// Whether the option label and the option and party combos are shown.
struct TestOptionVisibility {
    bool label = false;
    bool option = false;
    bool party = false;

    bool operator==(const TestOptionVisibility&) const = default;
};

// Only on the Developer Tools tab: all three for the battle simulator and the
// battle camera, label and option for the story stage.
TestOptionVisibility test_option_visibility(int mode, int tab);

// What the Developer Tools tab shows for a mode. Every combo with entries has
// its first entry selected.
struct DevTab {
    bool target_enabled = false;
    bool option_enabled = false;
    bool party_enabled = false;
    bool run_enabled = false;
    std::string options_label;
    std::string description;
    std::vector<std::string> options;
    std::vector<std::string> parties;
    std::vector<TestTarget> targets;
};

// The tab for a mode before its targets are read.
DevTab dev_tab_layout(int mode);

// Reads the mode's targets from the disc folder (empty: no archive) into the
// tab and enables "Run test" when there is one. The tools that need the
// archive get a hint instead when it is missing. Catalogue and file-system
// errors are raised, the tab left as laid out.
void list_test_targets(DevTab& tab, int mode, const std::filesystem::path& disc_folder);

// The tab for a mode with its targets: layout, then targets.
DevTab dev_tab_for_mode(int mode, const std::filesystem::path& disc_folder);

// The game's arguments for a test run: "--dev", the mode, the target's id, the
// option (1-based, 0 for none) and the party (0 for none). Raises "Choose a
// test target." without a valid target.
std::vector<std::string> dev_test_arguments(int mode, const std::vector<TestTarget>& targets,
                                            std::optional<std::size_t> target,
                                            std::optional<std::size_t> option,
                                            std::optional<std::size_t> party);
