#pragma once

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "field/room.hpp"
#include "platform/math.hpp"
#include "render/field_camera.hpp"

// The graphics-card field renderer, defined by its backend. The frame
// renderer reaches it only through a GpuBackend, so that a build without one,
// and the tests, can put their own in.
struct GpuRenderer;

struct GpuBackend {
    // Builds the renderer drawing into `target` (a render-target texture of
    // the field raster's size); raises a standard exception when it cannot.
    // Empty: this build has no graphics-card backend.
    std::function<GpuRenderer*(SDL_Renderer* renderer, SDL_Texture* target)> make;
    // Draws one field frame into the target; raises a standard exception on
    // failure.
    std::function<void(GpuRenderer& gpu, SDL_Renderer* renderer, const field::Room& room,
                       const FieldCamera& camera, std::span<const platform::Matrix4> palette,
                       std::int32_t frame_counter, bool cinema)>
        draw;
    std::function<void(GpuRenderer* gpu)> destroy;
    // Blocks until the card has finished the work submitted so far, for
    // timing frames; empty: the backend has nothing to wait for.
    std::function<void(GpuRenderer& gpu)> wait;
};

// The build's backend.
GpuBackend default_gpu_backend();

struct GpuRendererDeleter {
    std::function<void(GpuRenderer*)> destroy;
    void operator()(GpuRenderer* gpu) const {
        if (destroy) destroy(gpu);
    }
};
using GpuRendererPtr = std::unique_ptr<GpuRenderer, GpuRendererDeleter>;
