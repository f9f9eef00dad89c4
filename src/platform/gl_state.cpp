/*
 * Saves and restores the GL state that the field draw touches, so that SDL's renderer finds the
 * context as it last left it. The constructor reads each value with the loaded query functions.
 * The destructor sets each value back, in an order that respects the side effects GL binding calls
 * have on one another. Both must run on the context the functions were loaded from.
 */
#include "platform/gl_state.hpp"

namespace platform {

namespace {

// Paired with unpack_ by position: entry i here is saved in unpack_[i] and restored from it, so
// this order must match that field's order.
constexpr std::array<GLenum, 4> unpack_names = {GL_UNPACK_ALIGNMENT, GL_UNPACK_ROW_LENGTH,
                                                GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_PIXELS};

void set_enabled(const GlFunctions& gl, GLenum capability, GLboolean on) {
    if (on) {
        gl.Enable(capability);
    } else {
        gl.Disable(capability);
    }
}

}  // namespace

GlStateGuard::GlStateGuard(const GlFunctions& gl) : gl_(gl) {
    gl.GetIntegerv(GL_CURRENT_PROGRAM, &program_);
    gl.GetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertex_array_);
    gl.GetIntegerv(GL_ARRAY_BUFFER_BINDING, &array_buffer_);
    gl.GetIntegerv(GL_UNIFORM_BUFFER_BINDING, &uniform_buffer_);
    // Each of points 0 and 1 is read with the indexed query, which reports that point's buffer,
    // start and size apart from the generic binding read above.
    for (GLuint i = 0; i < uniform_bindings_.size(); ++i) {
        gl.GetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, i, &uniform_bindings_[i].buffer);
        gl.GetIntegeri_v(GL_UNIFORM_BUFFER_START, i, &uniform_bindings_[i].start);
        gl.GetIntegeri_v(GL_UNIFORM_BUFFER_SIZE, i, &uniform_bindings_[i].size);
    }
    gl.GetIntegerv(GL_ACTIVE_TEXTURE, &active_texture_);
    // The texture and sampler queries below report the active unit only, so the active unit is
    // saved first and unit 0 is then selected. The destructor restores the saved unit, so the
    // switch leaves no trace.
    gl.ActiveTexture(GL_TEXTURE0);
    gl.GetIntegerv(GL_TEXTURE_BINDING_2D, &texture_);
    gl.GetIntegerv(GL_SAMPLER_BINDING, &sampler_);
    gl.GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw_framebuffer_);
    gl.GetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_framebuffer_);
    gl.GetIntegerv(GL_RENDERBUFFER_BINDING, &renderbuffer_);
    gl.GetIntegerv(GL_VIEWPORT, viewport_.data());
    gl.GetIntegerv(GL_SCISSOR_BOX, scissor_box_.data());
    scissor_test_ = gl.IsEnabled(GL_SCISSOR_TEST);
    blend_ = gl.IsEnabled(GL_BLEND);
    gl.GetIntegerv(GL_BLEND_SRC_RGB, &blend_func_[0]);
    gl.GetIntegerv(GL_BLEND_DST_RGB, &blend_func_[1]);
    gl.GetIntegerv(GL_BLEND_SRC_ALPHA, &blend_func_[2]);
    gl.GetIntegerv(GL_BLEND_DST_ALPHA, &blend_func_[3]);
    gl.GetIntegerv(GL_BLEND_EQUATION_RGB, &blend_equation_[0]);
    gl.GetIntegerv(GL_BLEND_EQUATION_ALPHA, &blend_equation_[1]);
    depth_test_ = gl.IsEnabled(GL_DEPTH_TEST);
    gl.GetIntegerv(GL_DEPTH_FUNC, &depth_func_);
    gl.GetBooleanv(GL_DEPTH_WRITEMASK, &depth_mask_);
    cull_face_ = gl.IsEnabled(GL_CULL_FACE);
    clip_distances_[0] = gl.IsEnabled(GL_CLIP_DISTANCE0);
    clip_distances_[1] = gl.IsEnabled(GL_CLIP_DISTANCE1);
    // Clip state is queried only when the entry point loaded. Otherwise the fields keep GL's
    // defaults and nothing is restored.
    if (gl.ClipControl != nullptr) {
        gl.GetIntegerv(GL_CLIP_ORIGIN, &clip_origin_);
        gl.GetIntegerv(GL_CLIP_DEPTH_MODE, &clip_depth_mode_);
    }
    multisample_ = gl.IsEnabled(GL_MULTISAMPLE);
    gl.GetBooleanv(GL_COLOR_WRITEMASK, color_mask_.data());
    gl.GetFloatv(GL_COLOR_CLEAR_VALUE, clear_color_.data());
    gl.GetFloatv(GL_DEPTH_CLEAR_VALUE, &clear_depth_);
    for (std::size_t i = 0; i < unpack_names.size(); ++i) gl.GetIntegerv(unpack_names[i], &unpack_[i]);
}

GlStateGuard::~GlStateGuard() {
    const GlFunctions& gl = gl_;
    gl.UseProgram(static_cast<GLuint>(program_));
    gl.BindVertexArray(static_cast<GLuint>(vertex_array_));
    gl.BindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(array_buffer_));
    for (GLuint i = 0; i < uniform_bindings_.size(); ++i) {
        const UniformBinding& b = uniform_bindings_[i];
        // Size 0 means the whole buffer was bound with the base call; BindBufferRange rejects a
        // size of 0, so those bindings, and empty points, go back through BindBufferBase.
        if (b.buffer == 0 || b.size == 0) {
            gl.BindBufferBase(GL_UNIFORM_BUFFER, i, static_cast<GLuint>(b.buffer));
        } else {
            gl.BindBufferRange(GL_UNIFORM_BUFFER, i, static_cast<GLuint>(b.buffer), b.start, b.size);
        }
    }
    // Binding a range also sets the generic binding: it goes back last.
    gl.BindBuffer(GL_UNIFORM_BUFFER, static_cast<GLuint>(uniform_buffer_));
    // Unit 0 is selected again so that the texture binding lands where it was read; the sampler
    // call names unit 0 directly.
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture_));
    gl.BindSampler(0, static_cast<GLuint>(sampler_));
    // The saved active unit comes back only after the unit-0 bindings, so SDL's later texture
    // calls go to the unit it expects.
    gl.ActiveTexture(static_cast<GLenum>(active_texture_));
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw_framebuffer_));
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read_framebuffer_));
    gl.BindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(renderbuffer_));
    // Both rectangles come back as x, y, width, height, the order their queries returned.
    gl.Viewport(viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
    gl.Scissor(scissor_box_[0], scissor_box_[1], scissor_box_[2], scissor_box_[3]);
    set_enabled(gl, GL_SCISSOR_TEST, scissor_test_);
    set_enabled(gl, GL_BLEND, blend_);
    gl.BlendFuncSeparate(static_cast<GLenum>(blend_func_[0]), static_cast<GLenum>(blend_func_[1]),
                         static_cast<GLenum>(blend_func_[2]), static_cast<GLenum>(blend_func_[3]));
    gl.BlendEquationSeparate(static_cast<GLenum>(blend_equation_[0]),
                             static_cast<GLenum>(blend_equation_[1]));
    set_enabled(gl, GL_DEPTH_TEST, depth_test_);
    gl.DepthFunc(static_cast<GLenum>(depth_func_));
    gl.DepthMask(depth_mask_);
    set_enabled(gl, GL_CULL_FACE, cull_face_);
    set_enabled(gl, GL_CLIP_DISTANCE0, clip_distances_[0]);
    set_enabled(gl, GL_CLIP_DISTANCE1, clip_distances_[1]);
    if (gl.ClipControl != nullptr)
        gl.ClipControl(static_cast<GLenum>(clip_origin_), static_cast<GLenum>(clip_depth_mode_));
    set_enabled(gl, GL_MULTISAMPLE, multisample_);
    gl.ColorMask(color_mask_[0], color_mask_[1], color_mask_[2], color_mask_[3]);
    gl.ClearColor(clear_color_[0], clear_color_[1], clear_color_[2], clear_color_[3]);
    gl.ClearDepth(clear_depth_);
    for (std::size_t i = 0; i < unpack_names.size(); ++i) gl.PixelStorei(unpack_names[i], unpack_[i]);
}

}  // namespace platform
