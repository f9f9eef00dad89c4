#include "app/run_title.hpp"

// Placeholder until the title loop is built: it shows one empty frame and
// ends normally, so that the start-up in front of it can run from end to end.
std::int32_t run_title(SDL_Renderer* renderer, const std::filesystem::path&, const std::filesystem::path&,
                       bool) {
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);
    return 0;
}
