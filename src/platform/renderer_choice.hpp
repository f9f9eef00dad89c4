#pragma once

#include <SDL.h>

#include <string_view>
#include <vector>

#include "platform/sdl_handles.hpp"

namespace platform {

// SDL's renderer with exactly this driver name for the window, or null with
// SDL's error set (also when no such driver exists).
RendererPtr create_renderer_named(SDL_Window* window, std::string_view name);

// The drivers tried, in order, for a renderer the game asks for by name:
// "direct3d11" is served by "opengl", "vulkan" by "opengles2" and then
// "software"; any other name by itself.
std::vector<std::string_view> renderer_stand_ins(std::string_view requested);

// The first of the stand-ins that can be made, or null with SDL's error set.
// Sets SDL's Direct3D thread-safety hint first, as every request of the game
// does.
RendererPtr create_requested_renderer(SDL_Window* window, std::string_view requested);

// SDL's name of a renderer's driver.
std::string_view renderer_name(SDL_Renderer* renderer);

}  // namespace platform
