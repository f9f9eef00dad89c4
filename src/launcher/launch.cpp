/*
 * Converts between the saved launcher settings and the state of the Graphics tab and folder field,
 * checks the disc folder, and builds the game's start command. `dialog_choices` and
 * `settings_from_choices` are inverses over the combo indexes. `game_start` puts "--data" and the
 * folder first, followed by any developer arguments.
 */
#include "launcher/launch.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <stdexcept>

#include "data/disc_folder.hpp"
#include "platform/file_names.hpp"

std::string resolution_label(std::int32_t height) {
    // Integer division rounds down: 540 gives 960 and 768 gives 1365.
    return fmt::format("{} x {}", height * 16 / 9, height);
}

std::vector<std::string> resolution_labels() {
    std::vector<std::string> labels;
    for (std::int32_t height : resolution_heights) labels.push_back(resolution_label(height));
    return labels;
}

DialogChoices dialog_choices(const LauncherSettings& settings) {
    const auto height =
        std::find(resolution_heights.begin(), resolution_heights.end(), settings.render_height);
    return {
        .folder_text = settings.disc_folder.string(),
        .resolution = height == resolution_heights.end()
                          ? 0
                          : static_cast<std::size_t>(height - resolution_heights.begin()),
        .window_mode = settings.borderless_fullscreen ? 1u : 0u,
        .msaa = static_cast<std::size_t>(std::countr_zero(static_cast<std::uint32_t>(settings.msaa_samples))),
        .filtering = settings.bilinear_filtering ? 1u : 0u,
        .loose_files = settings.loose_files_enabled,
    };
}

std::filesystem::path disc_folder_from_text(std::string_view text) {
    if (text.empty()) return {};
    // Relative text is resolved against the current working directory at the time of the call.
    return std::filesystem::absolute(platform::path_from_utf8(text));
}

LauncherSettings settings_from_choices(LauncherSettings settings, const DialogChoices& choices,
                                       std::vector<std::filesystem::path> enabled_packs) {
    settings.disc_folder = disc_folder_from_text(choices.folder_text);
    // `at` raises `std::out_of_range` for an index past the table.
    settings.render_height = resolution_heights.at(choices.resolution);
    settings.msaa_samples = 1 << choices.msaa;
    // Any window index other than 1 is saved as windowed; the same holds for filtering.
    settings.borderless_fullscreen = choices.window_mode == 1;
    settings.bilinear_filtering = choices.filtering == 1;
    settings.loose_files_enabled = choices.loose_files;
    settings.enabled_packs = std::move(enabled_packs);
    return settings;
}

void require_disc_folder(const std::filesystem::path& folder) {
    if (!is_disc_folder(folder)) {
        throw std::runtime_error(
            "Select the folder containing CORE_417.26 and AFSLIST0.AFS from the US disc. Extract the ISO "
            "first. If "
            "the files are already there, check the region and file sizes.");
    }
}

ProgramStart game_start(const std::filesystem::path& launcher_folder,
                        const std::filesystem::path& disc_folder,
                        const std::vector<std::string>& dev_arguments) {
    // The program is looked up beside the launcher, not on the search path.
    ProgramStart start{.program = launcher_folder / "OstranePC",
                       .arguments = {"--data", disc_folder.string()}};
    // Developer arguments come after the data folder, so a normal start is just "--data" and the
    // folder.
    start.arguments.insert(start.arguments.end(), dev_arguments.begin(), dev_arguments.end());
    return start;
}
