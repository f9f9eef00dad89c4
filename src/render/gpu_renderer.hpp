#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "field/room.hpp"
#include "platform/clock.hpp"
#include "platform/gl_functions.hpp"
#include "platform/gl_handles.hpp"
#include "platform/math.hpp"
#include "render/field_camera.hpp"
#include "render/gpu_backend.hpp"

// The graphics-card field renderer: OpenGL on the context of SDL's "opengl"
// renderer, drawing into SDL's field target texture through a framebuffer of
// its own. A room becomes one vertex buffer, its textures and a list of draws
// once per room and variant; each frame then fills two uniform blocks and
// replays the draws. Every GL state the draw touches is put back for SDL.

// One vertex as the vertex stage reads it (32 bytes). The fourth normal byte,
// never a normal component, marks the figures' parts: 1 for a part drawn in
// its own colours, 2 for one drawn grey.
struct GpuVertex {
    float x = 0, y = 0, z = 0;
    float u = 0, v = 0;
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    std::uint32_t bone = 0;  // 0 = world geometry, else a 1-based palette entry
    std::array<std::int8_t, 4> normal{};
};
static_assert(sizeof(GpuVertex) == 32);

// Consecutive triangles of one texture and one set of pass bytes.
struct DrawBatch {
    std::uint32_t texture = 0;
    std::uint32_t first = 0;  // first vertex
    std::uint32_t count = 0;  // vertices
    field::MaterialPass pass;
};

struct GpuMesh {
    std::vector<GpuVertex> vertices;
    std::vector<DrawBatch> batches;
    std::uint32_t largest_bone = 0;  // of the world and effect vertices
};

inline constexpr std::size_t max_field_bones = 1024;
inline constexpr std::size_t scene_rows = 1035;
inline constexpr std::size_t scene_block_bytes = scene_rows * 16;      // 16,560
inline constexpr std::size_t pose_block_bytes = max_field_bones * 64;  // 65,536
using SceneValues = std::array<float, scene_rows * 4>;
using PoseValues = std::array<float, max_field_bones * 16>;

// The vertices and batches of a room: world triangles, the figures' part
// groups, then the effect groups, in that drawing order. A part group's
// vertices take its node + 1 as bone and the part mark; those of a group
// whose pass byte 0 is clear are grey (225). A part group whose node is past
// the room's nodes raises "Unknown suit bone", also when it has no triangles.
GpuMesh build_gpu_mesh(const field::Room& room);

// The `Scene` block of one frame, as std140 rows of four floats: eye and
// near; the view angles' cosines and sines; the projection scales for a view
// of `height` by `width`, far and the materials flag; the depth numerator
// min(0.3, near), the parts' near 0.3, fog start and the cinema flag; fog;
// 1,024 material rows; three light colours (with their sum) and directions.
// Material rows: in a cinema, the per-bone texture offset and alpha (1 and 0
// where a list is empty or ends), "Too many scene materials" past 1,024;
// outside, one row per node (the part's scroll, its frame-key alpha and a
// hidden flag when that alpha is not above 0), "Too many field materials"
// past 1,024. A frame key past a node's list raises "invalid vector
// subscript". Rows past the lists are (0, 1, 0, 0).
void fill_scene_values(const field::Room& room, const FieldCamera& camera, std::int32_t frame_counter,
                       bool cinema, std::int32_t width, std::int32_t height, SceneValues& scene);

// The `Pose` block: each palette matrix's rows in order, zero past the
// palette (at most 1,024 matrices; the caller checks).
void fill_pose_values(std::span<const platform::Matrix4> palette, PoseValues& pose);

struct GpuRenderer {
    platform::GlFunctions gl;  // first: every handle below releases through it
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    std::function<std::uint64_t()> clock = platform::ticks_ns;  // nanoseconds, for the fence's patience
    std::int32_t uploaded_variant = -1;
    GLuint target = 0;  // SDL's field texture: not ours
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t samples = 1;
    platform::GlRenderbuffer multisample_color;   // with more than one sample
    platform::GlFramebuffer field_framebuffer;    // drawn into
    platform::GlFramebuffer resolve_framebuffer;  // the target, with more than one sample
    platform::GlRenderbuffer depth;
    platform::GlSampler sampler;
    platform::GlShader vertex_shader;
    platform::GlShader pixel_shader;
    platform::GlShader marker_shader;
    platform::GlProgram opaque_program;
    platform::GlProgram blended_program;
    platform::GlVertexArray vertex_format;
    platform::GlBuffer scene_buffer;
    platform::GlBuffer pose_buffer;
    // The recorded room.
    bool recorded = false;
    platform::GlBuffer mesh;
    std::vector<platform::GlTexture> textures;
    std::vector<DrawBatch> draws;
    std::uint32_t largest_bone = 0;
    std::uint32_t uploaded_room = 0;
    SceneValues scene{};
    PoseValues pose{};
};

// Builds the renderer on SDL's "opengl" renderer, drawing into `target`.
// Prints "OpenGL adapter: " with GL_RENDERER and "Field sampling: Nx,
// bilinear|nearest". Raises "SDL did not expose an OpenGL target", "Find GPU
// failed (0x..)" below GL 3.3 or without clip control, the shader log, or
// "{step} failed (0x..)".
GpuRendererPtr make_gpu_renderer(SDL_Renderer* renderer, SDL_Texture* target);

// Rebuilds the mesh, textures and draw list from `room` and prints "GPU area
// N: T triangles, B batches". Textures are checked as the CPU checks them
// ("invalid vector subscript"); one larger than GL takes raises "Upload field
// texture failed (0x501)". The caller has flushed SDL and guards GL state.
void upload_room(GpuRenderer& gpu, const field::Room& room);

// Draws one field frame into the target: uploads when the room or its
// variant changed, fills the blocks and replays the draws. Raises "Too many
// field bones" past 1,024 matrices, what the blocks and the upload raise,
// "invalid vector subscript" for a bone past the palette or, in a cinema,
// past a non-empty per-bone list (as the CPU does), SDL's text when its flush
// fails and "Record room draws failed (0x..)" when GL reports an error.
void draw_room(GpuRenderer& gpu, SDL_Renderer* renderer, const field::Room& room, const FieldCamera& camera,
               std::span<const platform::Matrix4> palette, std::int32_t frame_counter, bool cinema);

// Blocks until GL has finished the work submitted so far. Raises "GPU
// benchmark timed out" after 10 s of the renderer's clock.
void wait_for_gpu(GpuRenderer& gpu);

// Releases everything on the renderer's own context.
void destroy_gpu_renderer(GpuRenderer* gpu);

// The backend the frame renderer uses on "opengl".
GpuBackend opengl_gpu_backend();
