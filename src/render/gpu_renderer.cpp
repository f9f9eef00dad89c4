/*
 * Renders a field room with OpenGL into an SDL render-target texture, on the GL context SDL's
 * renderer uses. make_gpu_renderer finds that context, requires GL 3.3 with clip control, and
 * builds the framebuffers (multisampled with a resolve framebuffer when possible), a sampler, two
 * programs sharing one vertex shader, a vertex array and two uniform buffers. draw_room flushes
 * SDL, makes the context current, re-uploads the mesh and textures when the room id or variant
 * changes, checks bones, fills the Scene and Pose values and replays the batches. wait_for_gpu
 * polls a fence with a time limit, and opengl_gpu_backend hands these functions out as a
 * GpuBackend.
 */
#include "render/gpu_renderer.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/errors.hpp"
#include "platform/gl_state.hpp"
#include "platform/sdl_handles.hpp"
#include "render/cpu_raster/texture_sampling.hpp"
#include "render/field_shader.hpp"
#include "settings/launcher_settings.hpp"

namespace {

using platform::GlFunctions;

// The figures' parts are clipped at this depth outside cinemas, whatever the
// camera's near.
constexpr float part_near = 0.3f;
// How far a scrolling part's texture moves a frame.
constexpr float part_scroll = -0.016383333f;
// The vertex colour written into the red, green and blue of every part vertex whose pass has no
// vertex colours; alpha is kept.
constexpr std::uint8_t part_grey = 225;
// The two marks go in the fourth normal byte of part vertices only, telling coloured parts from
// greyed ones; other vertices keep their own byte.
constexpr std::int8_t mark_coloured = 1;
constexpr std::int8_t mark_grey = 2;
// Ten seconds in the nanoseconds gpu.clock is compared in.
constexpr std::uint64_t fence_patience_ns = 10'000'000'000;

// The code is shown in hex. check_version packs major*16+minor with both clamped to 0..15, so GL
// 3.2 gives 50 and reads "Find GPU failed (0x32)", one hex digit per version part.
[[noreturn]] void raise_step(const char* step, std::uint32_t code) {
    throw std::runtime_error(fmt::format("{} failed ({:#x})", step, code));
}

// Raises the step with GL's pending error, if there is one.
void check_step(const GlFunctions& gl, const char* step) {
    // A pending error is taken here, so the next check_step cannot report it again.
    const GLenum error = platform::take_gl_error(gl);
    if (error != GL_NO_ERROR) raise_step(step, error);
}

// Flushed at once so the line shows up even when stdout is buffered, for example when it goes to a
// file.
void print_line(const std::string& line) {
    fmt::print("{}\n", line);
    std::fflush(stdout);
}

// Used for every way of failing to reach SDL's GL objects: no bound texture, no current context or
// window, functions that would not load, or a texture name of 0.
void no_target() {
    throw std::runtime_error("SDL did not expose an OpenGL target");
}

// GL calls go to the context the renderer was made on.
void make_current(const GpuRenderer& gpu) {
    // MakeCurrent is skipped when the context is already current, which keeps the common case to a
    // single query.
    if (SDL_GL_GetCurrentContext() != gpu.context && SDL_GL_MakeCurrent(gpu.window, gpu.context) != 0)
        platform::raise_sdl_error();
}

// SDL batches its render commands; flushing first makes them run before this file's GL calls on
// the same context, so the two keep their order.
void flush_sdl(SDL_Renderer* renderer) {
    if (SDL_RenderFlush(renderer) != 0) platform::raise_sdl_error();
}

// A field-for-field copy; the vertex's alpha becomes the fourth colour byte.
GpuVertex gpu_vertex(const field::Vertex& v) {
    GpuVertex out;
    out.x = v.x;
    out.y = v.y;
    out.z = v.z;
    out.u = v.u;
    out.v = v.v;
    out.r = v.r;
    out.g = v.g;
    out.b = v.b;
    out.a = v.alpha;
    out.bone = v.bone;
    out.normal = v.normal;
    return out;
}

// Must run before the triangle's vertices are pushed, since `first` is the current vertex count. A
// batch is a run of consecutive triangles sharing texture and pass: textures A, A, B, A make three
// batches of 6, 3 and 3 vertices, because the last A does not rejoin the first batch.
void add_triangle(GpuMesh& mesh, const field::Triangle& t, const field::MaterialPass& pass) {
    const auto first = static_cast<std::uint32_t>(mesh.vertices.size());
    if (mesh.batches.empty() || mesh.batches.back().texture != t.texture || mesh.batches.back().pass != pass)
        mesh.batches.push_back({t.texture, first, 0, pass});
    mesh.batches.back().count += 3;
}

// Used for effect groups, which keep each vertex's own bone and colour, unlike the part groups in
// build_gpu_mesh.
void add_group_vertices(GpuMesh& mesh, const field::TriangleGroup& group) {
    for (const field::Triangle& t : group.triangles) {
        add_triangle(mesh, t, group.pass);
        for (const field::Vertex& v : t.v) {
            mesh.vertices.push_back(gpu_vertex(v));
            mesh.largest_bone = std::max<std::uint32_t>(mesh.largest_bone, v.bone);
        }
    }
}

// A node with keys is read at frame_counter modulo 60, wrapped to be non-negative: -1 gives ((-1 %
// 60) + 60) % 60 = 59. A node with no keys counts as fully opaque.
float node_alpha(const field::FieldNode& node, std::int32_t frame_counter) {
    if (node.frame_keys.empty()) return 1.0f;
    const std::int32_t frame = ((frame_counter % 60) + 60) % 60;
    return platform::checked_at(node.frame_keys, static_cast<std::size_t>(frame)).alpha;
}

// Scene values are rows of four floats; row r fills indices 4r to 4r+3.
void set_row(SceneValues& scene, std::size_t row, float a, float b, float c, float d) {
    scene[row * 4] = a;
    scene[row * 4 + 1] = b;
    scene[row * 4 + 2] = c;
    scene[row * 4 + 3] = d;
}

// Layout: rows 0 to 4 hold camera, projection, part-near and fog values, then one material row per
// bone from row 5, then three light-colour rows and three light-direction rows.
constexpr std::size_t material_row = 5;
constexpr std::size_t light_color_row = material_row + max_field_bones;
constexpr std::size_t light_direction_row = light_color_row + 3;

// A bone past a non-empty per-bone list of a cinema room.
bool past_scene_lists(const field::Room& room, std::size_t bone) {
    return (!room.scene_frame.empty() && bone > room.scene_frame.size()) ||
           (!room.scene_alpha.empty() && bone > room.scene_alpha.size());
}

// The highest bone any vertex of the frame reaches, checked against the
// lists it indexes the way the CPU backend checks them. Outside cinemas a
// part hidden by its node is not drawn there, so nothing of it is checked; a
// cinema's parts are all drawn and read the per-bone lists as its other
// boned vertices do.
void check_bones(const GpuRenderer& gpu, const field::Room& room, std::span<const platform::Matrix4> palette,
                 std::int32_t frame_counter, bool cinema) {
    // largest_bone comes from world and effect vertices only, since build_gpu_mesh does not raise
    // it for parts; part bones are checked through their nodes in the loop below.
    if (gpu.largest_bone > palette.size()) platform::throw_vector_subscript();
    if (cinema && past_scene_lists(room, gpu.largest_bone)) platform::throw_vector_subscript();
    for (const field::TriangleGroup& group : room.part_groups) {
        if (cinema) {
            if (group.node >= palette.size()) platform::throw_vector_subscript();
            // Parts are drawn with bone node+1, so that value is checked; a group with no
            // triangles draws nothing and skips the list check.
            if (!group.triangles.empty() && past_scene_lists(room, std::size_t{group.node} + 1))
                platform::throw_vector_subscript();
            continue;
        }
        // Outside cinemas the node index itself is always checked, and only a visible part also
        // needs its node inside the palette.
        const float alpha = node_alpha(platform::checked_at(room.nodes, group.node), frame_counter);
        if (alpha > 0 && group.node >= palette.size()) platform::throw_vector_subscript();
    }
}

void attach_vertex_format(const GlFunctions& gl) {
    constexpr auto stride = static_cast<GLsizei>(sizeof(GpuVertex));
    const auto at = [](std::size_t offset) { return reinterpret_cast<const void*>(offset); };
    gl.EnableVertexAttribArray(0);
    gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, at(offsetof(GpuVertex, x)));
    gl.EnableVertexAttribArray(1);
    gl.VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, at(offsetof(GpuVertex, u)));
    gl.EnableVertexAttribArray(2);
    gl.VertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, at(offsetof(GpuVertex, r)));
    gl.EnableVertexAttribArray(3);
    gl.VertexAttribIPointer(3, 1, GL_UNSIGNED_INT, stride, at(offsetof(GpuVertex, bone)));
    gl.EnableVertexAttribArray(4);
    gl.VertexAttribIPointer(4, 4, GL_BYTE, stride, at(offsetof(GpuVertex, normal)));
}

// Scene at binding 0, Pose at 1, the texture at unit 0.
void bind_blocks(const GlFunctions& gl, const platform::GlProgram& program) {
    // Only Pose is looked up with a check: a program that does not use the Pose block gives
    // GL_INVALID_INDEX, and binding that would be an error.
    gl.UniformBlockBinding(program.get(), gl.GetUniformBlockIndex(program.get(), "Scene"), 0);
    const GLuint pose = gl.GetUniformBlockIndex(program.get(), "Pose");
    if (pose != GL_INVALID_INDEX) gl.UniformBlockBinding(program.get(), pose, 1);
    // Uniform1i sets the current program, so the program is made current first.
    gl.UseProgram(program.get());
    gl.Uniform1i(gl.GetUniformLocation(program.get(), "surface"), 0);
}

// The card's uniform block limit is checked before allocating; on refusal the reported code is the
// limit itself, so a 16384-byte limit reads 0x4000. The storage starts empty and is filled each
// frame by replay_draws.
platform::GlBuffer make_uniform_buffer(const GlFunctions& gl, std::size_t bytes, const char* step) {
    GLint limit = 0;
    gl.GetIntegerv(GL_MAX_UNIFORM_BLOCK_SIZE, &limit);
    if (limit < static_cast<GLint>(bytes)) raise_step(step, static_cast<std::uint32_t>(limit));
    GLuint name = 0;
    gl.GenBuffers(1, &name);
    platform::GlBuffer buffer(gl, name);
    gl.BindBuffer(GL_UNIFORM_BUFFER, name);
    gl.BufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, GL_DYNAMIC_DRAW);
    check_step(gl, step);
    // A buffer name of 0 from GenBuffers fails here even when GL raised no error.
    if (!buffer) raise_step(step, GL_INVALID_OPERATION);
    return buffer;
}

// Errors are left to the callers. A sample count of 0 asks for single-sample storage, as the
// single-sample depth buffer does.
platform::GlRenderbuffer make_renderbuffer(const GlFunctions& gl, GLsizei samples, GLenum format,
                                           GLsizei width, GLsizei height) {
    GLuint name = 0;
    gl.GenRenderbuffers(1, &name);
    platform::GlRenderbuffer buffer(gl, name);
    gl.BindRenderbuffer(GL_RENDERBUFFER, name);
    gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, width, height);
    return buffer;
}

// The new framebuffer is left bound to GL_FRAMEBUFFER, so the caller's next attachment calls go to
// it.
platform::GlFramebuffer make_framebuffer(const GlFunctions& gl) {
    GLuint name = 0;
    gl.GenFramebuffers(1, &name);
    platform::GlFramebuffer framebuffer(gl, name);
    gl.BindFramebuffer(GL_FRAMEBUFFER, name);
    return framebuffer;
}

// The largest sample count up to the configured one at which a colour and a
// float depth renderbuffer make a complete framebuffer; 1 when none does.
void choose_samples(GpuRenderer& gpu, std::int32_t wanted) {
    const GlFunctions& gl = gpu.gl;
    // Halving from the wanted count: 8 tries 8, 4 and 2; 6 tries 6 and 3, since 3/2 is 1 and stops
    // the loop. A wanted count of 1 tries nothing.
    for (std::int32_t samples = wanted; samples > 1; samples /= 2) {
        platform::GlRenderbuffer color = make_renderbuffer(gl, samples, GL_RGBA8, gpu.width, gpu.height);
        platform::GlRenderbuffer depth =
            make_renderbuffer(gl, samples, GL_DEPTH_COMPONENT32F, gpu.width, gpu.height);
        platform::GlFramebuffer probe = make_framebuffer(gl);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color.get());
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth.get());
        // A GL error from the storage or attachment calls, such as too many samples for a format,
        // counts as refusal as much as an incomplete status does.
        const bool refused = platform::take_gl_error(gl) != GL_NO_ERROR;
        if (!refused && gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
            gpu.samples = samples;
            gpu.multisample_color = std::move(color);
            gpu.field_framebuffer = std::move(probe);
            gpu.depth = std::move(depth);
            return;
        }
        // Clears whatever the failed attempt left pending so the next size starts clean; the
        // handles that were not moved out go out of scope.
        platform::take_gl_error(gl);
    }
    gpu.samples = 1;
}

// With multisampling, field_framebuffer is the multisampled one from choose_samples and
// resolve_framebuffer wraps the target texture; with one sample, field_framebuffer draws straight
// into the target with a single-sample depth buffer.
void set_up_framebuffers(GpuRenderer& gpu) {
    const GlFunctions& gl = gpu.gl;
    choose_samples(gpu, std::max(1, g_launcher_settings.msaa_samples));
    if (gpu.samples > 1) {
        gpu.resolve_framebuffer = make_framebuffer(gl);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, gpu.target, 0);
        check_step(gl, "Create field target");
        const GLenum status = gl.CheckFramebufferStatus(GL_FRAMEBUFFER);
        if (status != GL_FRAMEBUFFER_COMPLETE) raise_step("Create field target", status);
    } else {
        gpu.field_framebuffer = make_framebuffer(gl);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, gpu.target, 0);
        check_step(gl, "Create field target");
        gpu.depth = make_renderbuffer(gl, 0, GL_DEPTH_COMPONENT32F, gpu.width, gpu.height);
        check_step(gl, "Create depth buffer");
        gl.BindFramebuffer(GL_FRAMEBUFFER, gpu.field_framebuffer.get());
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, gpu.depth.get());
        check_step(gl, "Create depth view");
    }
    // One completeness check covering both arrangements, since the framebuffer drawn into is
    // field_framebuffer in each.
    gl.BindFramebuffer(GL_FRAMEBUFFER, gpu.field_framebuffer.get());
    const GLenum status = gl.CheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) raise_step("Create depth view", status);
    print_line(fmt::format("Field sampling: {}x, {}", gpu.samples,
                           g_launcher_settings.bilinear_filtering ? "bilinear" : "nearest"));
}

// A sampler bound to unit 0 overrides the textures' own filter and wrap settings at draw time.
// With both LOD limits at 0 and each texture's max level at 0, only the base level is ever
// sampled.
void set_up_sampler(GpuRenderer& gpu) {
    const GlFunctions& gl = gpu.gl;
    GLuint name = 0;
    gl.GenSamplers(1, &name);
    gpu.sampler = platform::GlSampler(gl, name);
    const GLint filter = g_launcher_settings.bilinear_filtering ? GL_LINEAR : GL_NEAREST;
    gl.SamplerParameteri(name, GL_TEXTURE_MIN_FILTER, filter);
    gl.SamplerParameteri(name, GL_TEXTURE_MAG_FILTER, filter);
    for (const GLenum axis : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
        gl.SamplerParameteri(name, axis, GL_REPEAT);
    gl.SamplerParameteri(name, GL_TEXTURE_MIN_LOD, 0);
    gl.SamplerParameteri(name, GL_TEXTURE_MAX_LOD, 0);
    check_step(gl, "Create sampler");
    // A sampler name of 0 fails here even when GL raised no error.
    if (!gpu.sampler) raise_step("Create sampler", GL_INVALID_OPERATION);
}

void set_up_shaders(GpuRenderer& gpu) {
    const GlFunctions& gl = gpu.gl;
    // One vertex shader serves both programs: opaque batches use "ps", blended batches use
    // "marker".
    gpu.vertex_shader = compile_field_shader(gl, "vs", GL_VERTEX_SHADER);
    gpu.pixel_shader = compile_field_shader(gl, "ps", GL_FRAGMENT_SHADER);
    gpu.opaque_program = link_field_program(gl, gpu.vertex_shader, gpu.pixel_shader, "Pixel shader");
    gpu.marker_shader = compile_field_shader(gl, "marker", GL_FRAGMENT_SHADER);
    gpu.blended_program = link_field_program(gl, gpu.vertex_shader, gpu.marker_shader, "Effect shader");
    bind_blocks(gl, gpu.opaque_program);
    bind_blocks(gl, gpu.blended_program);
    check_step(gl, "Effect shader");
}

// The GL name of SDL's texture, which SDL only shows by binding it.
GLuint target_name(const GlFunctions& gl, SDL_Texture* target) {
    if (SDL_GL_BindTexture(target, nullptr, nullptr) != 0) no_target();
    GLint name = 0;
    gl.GetIntegerv(GL_TEXTURE_BINDING_2D, &name);
    // Unbinding right after reading the name leaves SDL's texture binding as it was.
    SDL_GL_UnbindTexture(target);
    return static_cast<GLuint>(name);
}

// Needs GL 3.3 or later plus clip control, which needs both the loaded ClipControl function and
// either GL 4.5 or the ARB extension. A missing or unparsable version string becomes 0.0 and fails
// with code 0.
void check_version(const GlFunctions& gl) {
    int major = 0, minor = 0;
    const auto* version = reinterpret_cast<const char*>(gl.GetString(GL_VERSION));
    if (version == nullptr || std::sscanf(version, "%d.%d", &major, &minor) != 2) major = minor = 0;
    major = std::clamp(major, 0, 15);
    minor = std::clamp(minor, 0, 15);
    const bool clip_control =
        gl.ClipControl != nullptr && (major > 4 || (major == 4 && minor >= 5) ||
                                      SDL_GL_ExtensionSupported("GL_ARB_clip_control") == SDL_TRUE);
    if (major < 3 || (major == 3 && minor < 3) || !clip_control)
        raise_step("Find GPU", static_cast<std::uint32_t>(major * 16 + minor));
}

// The order matters: flush SDL, bind a texture so SDL's context is current, capture that context
// and window, load functions, then check the version before anything else touches GL.
void build_renderer(GpuRenderer& gpu, SDL_Renderer* renderer, SDL_Texture* target) {
    flush_sdl(renderer);
    // With nothing queued SDL's flush leaves whatever context was current
    // (another window's, say); binding one of its textures is the call that
    // makes SDL put its own context back. SDL forgets the binding itself.
    if (SDL_GL_BindTexture(target, nullptr, nullptr) != 0) no_target();
    SDL_GL_UnbindTexture(target);
    gpu.context = SDL_GL_GetCurrentContext();
    gpu.window = SDL_GL_GetCurrentWindow();
    if (gpu.context == nullptr || gpu.window == nullptr) no_target();
    // A non-empty result from loading the functions is treated as failure.
    if (!platform::load_gl_functions(gpu.gl).empty()) no_target();
    const GlFunctions& gl = gpu.gl;
    // The guard reads clip control's state: the version comes first.
    check_version(gl);
    // Whatever SDL left pending is not ours to report.
    platform::take_gl_error(gl);
    const platform::GlStateGuard guard(gl);
    gpu.target = target_name(gl, target);
    if (gpu.target == 0) no_target();
    const auto* adapter = reinterpret_cast<const char*>(gl.GetString(GL_RENDERER));
    // A missing renderer string prints as empty, and the name is cut to at most 511 characters.
    const std::string name = adapter != nullptr ? adapter : "";
    print_line("OpenGL adapter: " + name.substr(0, 511));
    // The target's size sets the size of every framebuffer and renderbuffer built below.
    if (SDL_QueryTexture(target, nullptr, nullptr, &gpu.width, &gpu.height) != 0) platform::raise_sdl_error();

    set_up_framebuffers(gpu);
    set_up_sampler(gpu);
    set_up_shaders(gpu);
    GLuint vertex_array = 0;
    gl.GenVertexArrays(1, &vertex_array);
    gpu.vertex_format = platform::GlVertexArray(gl, vertex_array);
    check_step(gl, "Vertex format");
    gpu.scene_buffer = make_uniform_buffer(gl, scene_block_bytes, "Camera and material buffer");
    gpu.pose_buffer = make_uniform_buffer(gl, pose_block_bytes, "Pose buffer");
    // Any error still pending after set-up is dropped rather than left for the first frame to
    // report.
    platform::take_gl_error(gl);
}

// A pass with alpha uses the blended program: colour takes source alpha with a destination factor
// of one when additive, otherwise one minus source alpha, while alpha always blends one and one
// minus source alpha. Opaque passes switch blending off. Depth writes follow no_depth_write in
// both cases.
void set_pass_state(const GpuRenderer& gpu, const field::MaterialPass& pass) {
    const GlFunctions& gl = gpu.gl;
    if (pass.alpha != 0) {
        gl.UseProgram(gpu.blended_program.get());
        gl.Enable(GL_BLEND);
        gl.BlendFuncSeparate(GL_SRC_ALPHA, pass.additive != 0 ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA, GL_ONE,
                             GL_ONE_MINUS_SRC_ALPHA);
    } else {
        gl.UseProgram(gpu.opaque_program.get());
        gl.Disable(GL_BLEND);
    }
    gl.DepthMask(pass.no_depth_write != 0 ? GL_FALSE : GL_TRUE);
}

// Sets all the state the draws depend on every frame instead of trusting what is left over, then
// uploads both uniform blocks and draws the batches in mesh order.
void replay_draws(const GpuRenderer& gpu, const field::Room& room) {
    const GlFunctions& gl = gpu.gl;
    gl.BindFramebuffer(GL_FRAMEBUFFER, gpu.field_framebuffer.get());
    gl.Viewport(0, 0, gpu.width, gpu.height);
    gl.Disable(GL_SCISSOR_TEST);
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.DepthMask(GL_TRUE);
    gl.ClearColor(room.clear_color[0] / 255.0f, room.clear_color[1] / 255.0f, room.clear_color[2] / 255.0f,
                  1);
    // Depth is reversed: cleared to 0 and passing GREATER, with clip control mapping depth to
    // 0..1, so nearer surfaces carry larger depth values.
    gl.ClearDepth(0);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl.Enable(GL_DEPTH_TEST);
    gl.DepthFunc(GL_GREATER);
    // Culling is off, so triangles draw whichever way they wind.
    gl.Disable(GL_CULL_FACE);
    gl.Enable(GL_CLIP_DISTANCE0);
    gl.Enable(GL_CLIP_DISTANCE1);
    gl.ClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    if (gpu.samples > 1) {
        gl.Enable(GL_MULTISAMPLE);
    } else {
        gl.Disable(GL_MULTISAMPLE);
    }
    gl.BlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    gl.BindBuffer(GL_UNIFORM_BUFFER, gpu.scene_buffer.get());
    gl.BufferSubData(GL_UNIFORM_BUFFER, 0, scene_block_bytes, gpu.scene.data());
    gl.BindBuffer(GL_UNIFORM_BUFFER, gpu.pose_buffer.get());
    gl.BufferSubData(GL_UNIFORM_BUFFER, 0, pose_block_bytes, gpu.pose.data());
    gl.BindBufferBase(GL_UNIFORM_BUFFER, 0, gpu.scene_buffer.get());
    gl.BindBufferBase(GL_UNIFORM_BUFFER, 1, gpu.pose_buffer.get());
    gl.BindVertexArray(gpu.vertex_format.get());
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindSampler(0, gpu.sampler.get());

    // The default pass is applied before the loop so a first batch that also has the default pass
    // still finds its state set.
    field::MaterialPass current;
    set_pass_state(gpu, current);
    for (const DrawBatch& batch : gpu.draws) {
        if (batch.pass != current) {
            current = batch.pass;
            set_pass_state(gpu, current);
        }
        // Batch textures were checked against the room's textures during upload, and gpu.textures
        // holds one texture per room texture.
        gl.BindTexture(GL_TEXTURE_2D, gpu.textures[batch.texture].get());
        gl.DrawArrays(GL_TRIANGLES, static_cast<GLint>(batch.first), static_cast<GLsizei>(batch.count));
    }
    // The multisampled image is resolved into the target texture; the sizes match, so NEAREST does
    // no scaling.
    if (gpu.samples > 1) {
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, gpu.field_framebuffer.get());
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, gpu.resolve_framebuffer.get());
        gl.BlitFramebuffer(0, 0, gpu.width, gpu.height, 0, 0, gpu.width, gpu.height, GL_COLOR_BUFFER_BIT,
                           GL_NEAREST);
    }
    check_step(gl, "Record room draws");
}

}  // namespace

// Every part group's node is validated before any vertex is built. Vertices go in the order world,
// parts, effects, and replay_draws draws batches in this order, so effects draw last. World
// triangles use the default pass.
GpuMesh build_gpu_mesh(const field::Room& room) {
    for (const field::TriangleGroup& group : room.part_groups) {
        if (group.node >= room.nodes.size()) throw std::runtime_error("Unknown suit bone");
    }
    GpuMesh mesh;
    for (const field::Triangle& t : room.world) {
        add_triangle(mesh, t, field::MaterialPass{});
        for (const field::Vertex& v : t.v) {
            mesh.vertices.push_back(gpu_vertex(v));
            mesh.largest_bone = std::max<std::uint32_t>(mesh.largest_bone, v.bone);
        }
    }
    for (const field::TriangleGroup& group : room.part_groups) {
        const bool coloured = group.pass.vertex_colors != 0;
        for (const field::Triangle& t : group.triangles) {
            add_triangle(mesh, t, group.pass);
            for (const field::Vertex& v : t.v) {
                GpuVertex out = gpu_vertex(v);
                // Part vertices take their group's node plus one as bone, replacing the bone read
                // from the room.
                out.bone = group.node + 1;
                out.normal[3] = coloured ? mark_coloured : mark_grey;
                if (!coloured) out.r = out.g = out.b = part_grey;
                mesh.vertices.push_back(out);
            }
        }
    }
    for (const field::TriangleGroup& group : room.effect_groups) add_group_vertices(mesh, group);
    return mesh;
}

// Limits are checked before the values are cleared, so a room with too many entries leaves the
// previous values in place.
void fill_scene_values(const field::Room& room, const FieldCamera& camera, std::int32_t frame_counter,
                       bool cinema, std::int32_t width, std::int32_t height, SceneValues& scene) {
    if (cinema && (room.scene_alpha.size() > max_field_bones || room.scene_frame.size() > max_field_bones))
        throw std::runtime_error("Too many scene materials");
    if (!cinema && room.nodes.size() > max_field_bones) throw std::runtime_error("Too many field materials");
    scene.fill(0.0f);
    const ViewAngles angles = view_angles(camera);
    // For example a 320x240 target and focal 384 give scale 2 and aspect 0.75, so row 2 starts
    // 1.5, 2; a width of 0 makes aspect 0.
    const float scale = camera.focal / 192.0f;
    const float aspect = width > 0 ? static_cast<float>(height) / static_cast<float>(width) : 0.0f;
    set_row(scene, 0, camera.eye.x, camera.eye.y, camera.eye.z, camera.near);
    set_row(scene, 1, angles.cos_yaw, angles.sin_yaw, angles.cos_pitch, angles.sin_pitch);
    set_row(scene, 2, aspect * scale, scale, camera.far, 1.0f);
    // Part near is the smaller of 0.3 and the camera's near: a near of 1.0 gives 0.3. The last
    // value flags cinema.
    set_row(scene, 3, std::min(part_near, camera.near), part_near, room.fog_start, cinema ? 1.0f : 0.0f);
    // Fog is written only when it has a positive range, otherwise row 4 stays zero. Start 100 and
    // end 300 give 1/200 = 0.005.
    if (room.fog_start < room.fog_end) {
        set_row(scene, 4, room.fog_color[0] / 255.0f, room.fog_color[1] / 255.0f, room.fog_color[2] / 255.0f,
                1.0f / (room.fog_end - room.fog_start));
    }
    // Every material row starts as 0, 1, 0, 0, which is what bones past the room's lists keep.
    for (std::size_t i = 0; i < max_field_bones; ++i) set_row(scene, material_row + i, 0, 1, 0, 0);
    if (cinema) {
        const std::size_t rows = std::max(room.scene_alpha.size(), room.scene_frame.size());
        for (std::size_t i = 0; i < rows; ++i) {
            const float alpha = i < room.scene_alpha.size() ? room.scene_alpha[i] : 1.0f;
            const float offset =
                i < room.scene_frame.size() ? std::bit_cast<float>(room.scene_frame[i]) : 0.0f;
            set_row(scene, material_row + i, 0, alpha, offset, 0);
        }
    } else {
        // Widened to 64 bits so adding 1 cannot overflow at the largest frame counter. Frame 0
        // gives -0.016383333 and frame 59 gives about -0.983.
        const float scroll = part_scroll * static_cast<float>(std::int64_t{frame_counter} + 1);
        for (std::size_t i = 0; i < room.nodes.size(); ++i) {
            const field::FieldNode& node = room.nodes[i];
            const float alpha = node_alpha(node, frame_counter);
            set_row(scene, material_row + i, node.uv_scroll != 0 ? scroll : 0.0f, alpha, 0,
                    alpha > 0 ? 0.0f : 1.0f);
        }
    }
    // Each light's colour row ends with the sum of its three colour components.
    for (std::size_t j = 0; j < 3; ++j) {
        const field::Light& light = room.lights[j];
        set_row(scene, light_color_row + j, light.color[0], light.color[1], light.color[2],
                light.color[0] + light.color[1] + light.color[2]);
        set_row(scene, light_direction_row + j, light.direction[0], light.direction[1], light.direction[2],
                0);
    }
}

// Copies at most max_field_bones matrices, sixteen floats each in row order; slots past the
// palette stay zero.
void fill_pose_values(std::span<const platform::Matrix4> palette, PoseValues& pose) {
    pose.fill(0.0f);
    const std::size_t count = std::min(palette.size(), max_field_bones);
    for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t row = 0; row < 4; ++row) {
            for (std::size_t column = 0; column < 4; ++column)
                pose[i * 16 + row * 4 + column] = palette[i].m[row][column];
        }
    }
}

GpuRendererPtr make_gpu_renderer(SDL_Renderer* renderer, SDL_Texture* target) {
    // The deleter is attached before building, so a throw from build_renderer still sends the
    // partly built renderer through destroy_gpu_renderer.
    GpuRendererPtr gpu(std::make_unique<GpuRenderer>().release(), GpuRendererDeleter{destroy_gpu_renderer});
    build_renderer(*gpu, renderer, target);
    return gpu;
}

// Everything that can be checked is checked before the current upload is dropped: batch textures
// must exist and every texture must fit the card's size limit. recorded is cleared before the new
// upload, so a failure part-way forces another attempt next frame. The variant is recorded by
// draw_room, not here.
void upload_room(GpuRenderer& gpu, const field::Room& room) {
    const GlFunctions& gl = gpu.gl;
    GpuMesh mesh = build_gpu_mesh(room);
    for (const DrawBatch& batch : mesh.batches) {
        if (batch.texture >= room.textures.size()) platform::throw_vector_subscript();
    }
    GLint largest_texture = 0;
    gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &largest_texture);
    for (const Atlas& texture : room.textures) {
        // Called for each texture before anything on the renderer changes.
        texture_view(texture);
        if (texture.width > static_cast<std::uint32_t>(largest_texture) ||
            texture.height > static_cast<std::uint32_t>(largest_texture))
            raise_step("Upload field texture", GL_INVALID_VALUE);
    }
    gpu.recorded = false;
    gpu.draws.clear();
    gpu.textures.clear();
    gpu.mesh.reset();

    GLuint name = 0;
    gl.GenBuffers(1, &name);
    // The new buffer and textures stay in locals until every step has succeeded, and only then
    // replace the renderer's.
    platform::GlBuffer buffer(gl, name);
    gl.BindBuffer(GL_ARRAY_BUFFER, name);
    gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.vertices.size() * sizeof(GpuVertex)),
                  mesh.vertices.data(), GL_STATIC_DRAW);
    gl.BindVertexArray(gpu.vertex_format.get());
    // The vertex array is bound after the new array buffer, so attach_vertex_format points it at
    // this buffer.
    attach_vertex_format(gl);
    check_step(gl, "Upload field mesh");

    std::vector<platform::GlTexture> textures;
    textures.reserve(room.textures.size());
    // Resets unpack state that SDL or earlier code may have changed, so each texture is read as
    // tightly packed rows of four-byte pixels.
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gl.PixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    gl.PixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    gl.ActiveTexture(GL_TEXTURE0);
    for (const Atlas& texture : room.textures) {
        GLuint texture_name = 0;
        gl.GenTextures(1, &texture_name);
        textures.emplace_back(gl, texture_name);
        gl.BindTexture(GL_TEXTURE_2D, texture_name);
        // A max level of 0 makes a texture with only its base level complete for sampling.
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(texture.width),
                      static_cast<GLsizei>(texture.height), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                      texture.pixels.data());
        check_step(gl, "Upload field texture");
    }

    gpu.mesh = std::move(buffer);
    gpu.textures = std::move(textures);
    gpu.draws = std::move(mesh.batches);
    gpu.largest_bone = mesh.largest_bone;
    gpu.uploaded_room = room.room_id;
    gpu.recorded = true;
    print_line(fmt::format("GPU area {}: {} triangles, {} batches", room.room_id, mesh.vertices.size() / 3,
                           gpu.draws.size()));
}

// SDL is flushed before making the context current so SDL's queued work runs first. Uploads happen
// only when nothing is recorded or the room id or variant differ from the last upload; bones are
// checked before any values are filled or drawn.
void draw_room(GpuRenderer& gpu, SDL_Renderer* renderer, const field::Room& room, const FieldCamera& camera,
               std::span<const platform::Matrix4> palette, std::int32_t frame_counter, bool cinema) {
    if (palette.size() > max_field_bones) throw std::runtime_error("Too many field bones");
    flush_sdl(renderer);
    make_current(gpu);
    const GlFunctions& gl = gpu.gl;
    // An error left over from SDL or earlier code is discarded so check_step reports only this
    // frame's own errors.
    platform::take_gl_error(gl);
    const platform::GlStateGuard guard(gl);
    if (!gpu.recorded || room.room_id != gpu.uploaded_room || room.variant != gpu.uploaded_variant) {
        upload_room(gpu, room);
        gpu.uploaded_variant = room.variant;
    }
    check_bones(gpu, room, palette, frame_counter, cinema);
    fill_scene_values(room, camera, frame_counter, cinema, gpu.width, gpu.height, gpu.scene);
    fill_pose_values(palette, gpu.pose);
    replay_draws(gpu, room);
}

void wait_for_gpu(GpuRenderer& gpu) {
    make_current(gpu);
    const GlFunctions& gl = gpu.gl;
    platform::take_gl_error(gl);
    // A fence placed after all the work submitted so far.
    const platform::GlSync fence(gl, gl.FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0));
    if (!fence) raise_step("Create benchmark fence", platform::take_gl_error(gl));
    // The fence is flushed to the card, since the polls below pass no flush flag and could
    // otherwise wait on a fence never sent.
    gl.Flush();
    const std::uint64_t start = gpu.clock();
    for (;;) {
        // Polled with a zero timeout and a yield between polls; any result besides signalled or
        // timed out raises, and giving up happens after fence_patience_ns by gpu.clock.
        const GLenum state = gl.ClientWaitSync(fence.get(), 0, 0);
        if (state == GL_ALREADY_SIGNALED || state == GL_CONDITION_SATISFIED) return;
        if (state != GL_TIMEOUT_EXPIRED) raise_step("GPU benchmark fence", platform::take_gl_error(gl));
        if (gpu.clock() - start >= fence_patience_ns) throw std::runtime_error("GPU benchmark timed out");
        std::this_thread::yield();
    }
}

void destroy_gpu_renderer(GpuRenderer* gpu) {
    if (gpu == nullptr) return;
    // Names are released on the context that made them; without it they go
    // with the context.
    if (gpu->context != nullptr) {
        // A failure to make the context current is not checked here.
        if (SDL_GL_GetCurrentContext() != gpu->context) SDL_GL_MakeCurrent(gpu->window, gpu->context);
    }
    // Taking ownership deletes the renderer at the end of the scope, after the context switch
    // above.
    const std::unique_ptr<GpuRenderer> owned(gpu);
}

// make hands out a bare pointer released from its GpuRendererPtr, so the caller must pass it back
// through destroy, for example by holding it in a GpuRendererPtr whose deleter is backend.destroy.
GpuBackend opengl_gpu_backend() {
    GpuBackend backend;
    backend.make = [](SDL_Renderer* renderer, SDL_Texture* target) {
        return make_gpu_renderer(renderer, target).release();
    };
    backend.draw = draw_room;
    backend.destroy = destroy_gpu_renderer;
    backend.wait = wait_for_gpu;
    return backend;
}
