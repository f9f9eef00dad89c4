#pragma once

#include <SDL.h>

#include <cstdint>
#include <filesystem>

// The title screen and main menu loop with everything started from it.
// Leaves the renderer and window to the caller. Returns 0 on every normal end.
std::int32_t run_title(SDL_Renderer* renderer, const std::filesystem::path& disc,
                       const std::filesystem::path& mods, bool smoke);
