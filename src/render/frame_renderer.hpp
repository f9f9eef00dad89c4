#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "field/cinema.hpp"
#include "field/room.hpp"
#include "menus/camp_menu.hpp"
#include "platform/clock.hpp"
#include "platform/math.hpp"
#include "platform/sdl_handles.hpp"
#include "render/battle_hud.hpp"
#include "render/cpu_raster/buffers.hpp"
#include "render/cpu_raster/workers.hpp"
#include "render/field_camera.hpp"
#include "render/gpu_backend.hpp"
#include "render/hud_resources.hpp"
#include "render/screen_wipe.hpp"
#include "world/event_record.hpp"
#include "world/session_records.hpp"
#include "world/session_scope.hpp"

// The CPU field's threads unless a renderer is given its own number: one per
// hardware thread, at most eight.
std::uint32_t default_raster_threads();

// The screen renderer of one game session: the field raster and its backend
// (the graphics card, or the CPU rasteriser's buffers), the staged scenes and
// arena built on demand, the HUD records, and session state parked here.
// Members are destroyed in reverse order, so the graphics-card renderer goes
// before the texture it draws into, and the scenes before the camp menu.
struct FrameRenderer {
    // Sets the raster size from the launcher settings and chooses the
    // backend: the graphics card when the SDL renderer is "opengl" and the
    // backend can be built, else the CPU, which draws on `raster_threads`
    // threads (the caller's included; 0 is the default). Time is read only
    // through `services`.
    FrameRenderer(SDL_Renderer* renderer, SDL_Texture* glyph_sheet, platform::LoopServices services = {},
                  GpuBackend backend = default_gpu_backend(),
                  std::uint32_t raster_threads = default_raster_threads());
    FrameRenderer(const FrameRenderer&) = delete;
    FrameRenderer& operator=(const FrameRenderer&) = delete;

    std::unique_ptr<ScreenWipe> screen_wipe;
    std::uint8_t quick_wipe = 0;
    float camera_distance = 44.0f;  // smoothed follow distance of the dialogue camera
    std::uint8_t camera_follow = 0;
    std::uint8_t dev_overlay = 0;     // developer runs: floor, wall and trigger outlines
    std::uint8_t free_camera_on = 0;  // developer runs: draw from `free_camera`
    FieldCamera free_camera{{0, 0, 0}, 0, 0, 280, 0.3f, 10'000'000};
    std::optional<field::BattleShot> camera_test_shot;
    std::uint8_t camera_test_ranged = 0;
    float camera_test_time = 0;  // frames at 30 a second
    double animation_clock = 0;  // frames at 30 a second, below 60,000
    InventoryBlock inventory;
    std::unique_ptr<CampMenu> camp_menu;
    std::int32_t object_anim_id = 0;  // the chest being opened
    float object_anim_time = 0;       // seconds, at most 10
    std::unique_ptr<field::Room> arena_room;
    std::uint32_t arena_load_count = 0;
    std::unique_ptr<field::Cinema> fixed_scene_a;
    std::unique_ptr<field::Cinema> fixed_scene_b;
    std::unique_ptr<field::Cinema> talk_scene_1;
    std::unique_ptr<field::Cinema> talk_scene_2;
    std::unique_ptr<field::Cinema> dialogue_scene;
    std::array<std::int32_t, 3> dialogue_scene_key{};
    float dialogue_scene_time = 0;
    std::unique_ptr<field::Cinema> town_scene;
    std::vector<platform::TexturePtr> overlay_textures;
    std::weak_ptr<const field::Cinema::Data> overlay_source;  // the cinema the textures were made from
    std::unique_ptr<field::Cinema> monitor_scene;
    std::array<std::int32_t, 2> monitor_scene_key{};
    float monitor_scene_time = 0;
    std::array<std::int32_t, 2> talk_scene_ids{-1, -1};
    std::unique_ptr<FrameRenderer> nested;
    std::uint64_t talk_clock_start = 0;  // nanoseconds of `services.now`
    std::int32_t talk_clock_id = 0;
    float battle_clip_time = 0;
    std::uint8_t reference_lines = 0;
    std::unique_ptr<HudResources> field_hud;
    std::unique_ptr<BattleHudTextures> battle_hud;
    platform::CanvasScratch canvas_scratch;  // the battle tint's, on SDL's software renderer
    std::filesystem::path archive_path;
    std::filesystem::path mods_folder;
    std::string pending_screenshot;  // empty: none
    std::uint8_t instant_text = 0;
    std::uint64_t typed_message = 0;  // the identity number of the record being typed; 0: none
    std::vector<std::string> typed_lines;
    std::uint64_t typing_start = 0;  // milliseconds of `services.now`; 0 shows everything
    std::uint8_t typing = 0;
    std::int32_t raster_width = 0;
    std::int32_t raster_height = 0;
    CpuBuffers cpu;                    // the CPU backend's colour and depth
    std::uint32_t raster_threads = 1;  // the CPU backend's, the caller's included
    CpuRasterWorkers cpu_workers;      // made with the CPU backend, idle between frames
    platform::TexturePtr field_texture;
    GpuBackend gpu_backend;
    GpuRendererPtr gpu;             // present only while the graphics card draws the field
    SDL_Texture* glyphs = nullptr;  // not owned
    platform::LoopServices services;
};

// A renderer built on the heap; a failure of the constructor propagates.
std::unique_ptr<FrameRenderer> make_frame_renderer(SDL_Renderer* renderer, SDL_Texture* glyph_sheet,
                                                   platform::LoopServices services = {},
                                                   GpuBackend backend = default_gpu_backend(),
                                                   std::uint32_t raster_threads = default_raster_threads());

// Switches to the CPU backend for the rest of the renderer's life. Raises
// SDL's error text.
void use_cpu_backend(FrameRenderer& renderer, SDL_Renderer* sdl);

// Writes the pending screenshot (a BMP of exactly the frame presented) and
// clears its name, then presents. A failed save raises SDL's error text,
// keeps the name and presents nothing.
void present_frame(FrameRenderer& renderer, SDL_Renderer* sdl);

// Store the new object, then destroy the one it replaces.
void replace_cinema(std::unique_ptr<field::Cinema>& slot, std::unique_ptr<field::Cinema> next);
void replace_room(std::unique_ptr<field::Room>& slot, std::unique_ptr<field::Room> next);

// Switches relative mouse mode (SDL2 keeps one for the whole program) when
// `wanted` differs from the record; the record is then on only when the call
// succeeded and on was wanted.
void set_relative_mouse(RelativeMouse& mouse, bool wanted);

// One field frame into the renderer's field texture: through the graphics
// card, which on a failure reports it, hands the renderer to the CPU for good
// and lets the CPU draw the same frame; or through the CPU rasteriser: world
// triangles, the parts of the figures (near 0.3 outside cinemas), then the effect groups, and
// the upload. Outside a cinema, world and effect vertices with a bone are
// skinned by palette[bone - 1]. A bone, node or frame key past its list raises
// "invalid vector subscript"; SDL failures raise SDL's text.
void draw_field_raster(FrameRenderer& renderer, SDL_Renderer* sdl, const field::Room& room,
                       const FieldCamera& camera, std::span<const platform::Matrix4> palette,
                       std::int32_t frame_counter, bool cinema);

// The CPU part of that, on the renderer's raster threads: the renderer's
// colour and depth buffers hold the frame afterwards; nothing is uploaded. A
// fault abandons the frame, whose triangles are then not drawn.
void draw_cpu_field(FrameRenderer& renderer, const field::Room& room, const FieldCamera& camera,
                    std::span<const platform::Matrix4> palette, std::int32_t frame_counter, bool cinema);
