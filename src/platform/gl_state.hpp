#pragma once

#include <array>

#include "platform/gl_functions.hpp"

namespace platform {

// Everything the field draw changes in a GL context that SDL's "opengl"
// renderer also draws on. SDL caches its own view of that state and never
// reads it back, so whatever the field draw leaves behind must be what SDL
// left. Saved on construction (after SDL's queued drawing has been flushed),
// put back on destruction, on every path out, exceptions included. Texture,
// sampler and uniform-buffer bindings are those of texture unit 0 and uniform
// binding points 0 and 1, the only ones the field draw uses.
class GlStateGuard {
  public:
    explicit GlStateGuard(const GlFunctions& gl);
    ~GlStateGuard();
    GlStateGuard(const GlStateGuard&) = delete;
    GlStateGuard& operator=(const GlStateGuard&) = delete;

  private:
    struct UniformBinding {
        GLint buffer = 0;
        GLint start = 0;
        GLint size = 0;
    };

    const GlFunctions& gl_;
    GLint program_ = 0;
    GLint vertex_array_ = 0;
    GLint array_buffer_ = 0;
    GLint uniform_buffer_ = 0;
    std::array<UniformBinding, 2> uniform_bindings_{};
    GLint active_texture_ = 0;
    GLint texture_ = 0;
    GLint sampler_ = 0;
    GLint draw_framebuffer_ = 0;
    GLint read_framebuffer_ = 0;
    GLint renderbuffer_ = 0;
    std::array<GLint, 4> viewport_{};
    std::array<GLint, 4> scissor_box_{};
    GLboolean scissor_test_ = GL_FALSE;
    GLboolean blend_ = GL_FALSE;
    std::array<GLint, 4> blend_func_{};  // source rgb, destination rgb, source alpha, destination alpha
    std::array<GLint, 2> blend_equation_{};
    GLboolean depth_test_ = GL_FALSE;
    GLint depth_func_ = GL_LESS;
    GLboolean depth_mask_ = GL_TRUE;
    GLboolean cull_face_ = GL_FALSE;
    std::array<GLboolean, 2> clip_distances_{};
    GLint clip_origin_ = GL_LOWER_LEFT;
    GLint clip_depth_mode_ = GL_NEGATIVE_ONE_TO_ONE;
    GLboolean multisample_ = GL_FALSE;
    std::array<GLboolean, 4> color_mask_{};
    std::array<GLfloat, 4> clear_color_{};
    GLfloat clear_depth_ = 1;
    std::array<GLint, 4> unpack_{};  // alignment, row length, skip rows, skip pixels
};

}  // namespace platform
