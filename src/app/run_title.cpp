#include "app/run_title.hpp"

#include <stdexcept>

#include "menus/title_loop.hpp"
#include "settings/key_mapping.hpp"

namespace {

// New Game and Load reach the game session, which is not part of the program
// yet: they end the run with a message saying so rather than pretending to play.
std::int32_t missing_session(SDL_Renderer*, const std::filesystem::path&, const std::filesystem::path&,
                             const std::string&, SDL_Texture*, bool, const SaveStorage&,
                             const std::optional<ResumeRecord>&) {
    throw std::logic_error("The game session (run_session) is not built yet");
}

}  // namespace

std::int32_t run_title(SDL_Renderer* renderer, const std::filesystem::path& disc,
                       const std::filesystem::path& mods, bool smoke) {
    const platform::LoopServices services{.poll = poll_mapped_event};
    return run_title(renderer, disc, mods, smoke, services, missing_session);
}
