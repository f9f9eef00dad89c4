/*
 * Gives each kind of GL object a move-only owner that deletes its name through the loaded function
 * table on reset, reassignment or destruction. The release function is a template argument, so
 * each alias below is a distinct type and its deleter takes no storage. The handle stores only a
 * pointer to the GlFunctions it was made with.
 */
#pragma once

#include <utility>

#include "platform/gl_functions.hpp"

namespace platform {

// One GL object name, released through the functions of the context that made
// it. The context must be current when a handle is released (the field
// renderer makes sure of it before it lets its handles go).
template <typename Name, void (*Release)(const GlFunctions&, Name)>
class GlHandle {
  public:
    GlHandle() = default;
    GlHandle(const GlFunctions& gl, Name name) : gl_(&gl), name_(name) {}
    // Moving leaves the source empty, so only one handle ever deletes a given name.
    GlHandle(GlHandle&& other) noexcept
        : gl_(std::exchange(other.gl_, nullptr)), name_(std::exchange(other.name_, Name{})) {}
    GlHandle& operator=(GlHandle&& other) noexcept {
        if (this != &other) {
            // The held name is released before the other's is taken. The self-check stops a
            // self-move from deleting the very name it would keep.
            reset();
            gl_ = std::exchange(other.gl_, nullptr);
            name_ = std::exchange(other.name_, Name{});
        }
        return *this;
    }
    GlHandle(const GlHandle&) = delete;
    GlHandle& operator=(const GlHandle&) = delete;
    ~GlHandle() { reset(); }

    void reset() {
        // Name{}, which is 0 or a null sync, marks an empty handle, so a default-constructed
        // handle, or one given name 0, releases nothing.
        if (gl_ != nullptr && name_ != Name{}) Release(*gl_, name_);
        gl_ = nullptr;
        name_ = Name{};
    }
    Name get() const { return name_; }
    explicit operator bool() const { return name_ != Name{}; }

  private:
    const GlFunctions* gl_ = nullptr;
    Name name_{};
};

namespace gl_release {
inline void buffer(const GlFunctions& gl, GLuint name) {
    gl.DeleteBuffers(1, &name);
}
inline void texture(const GlFunctions& gl, GLuint name) {
    gl.DeleteTextures(1, &name);
}
inline void vertex_array(const GlFunctions& gl, GLuint name) {
    gl.DeleteVertexArrays(1, &name);
}
inline void framebuffer(const GlFunctions& gl, GLuint name) {
    gl.DeleteFramebuffers(1, &name);
}
inline void renderbuffer(const GlFunctions& gl, GLuint name) {
    gl.DeleteRenderbuffers(1, &name);
}
inline void sampler(const GlFunctions& gl, GLuint name) {
    gl.DeleteSamplers(1, &name);
}
// Shaders, programs and syncs are deleted one name at a time; the other kinds take a count and an
// array.
inline void shader(const GlFunctions& gl, GLuint name) {
    gl.DeleteShader(name);
}
inline void program(const GlFunctions& gl, GLuint name) {
    gl.DeleteProgram(name);
}
inline void sync(const GlFunctions& gl, GLsync name) {
    gl.DeleteSync(name);
}
}  // namespace gl_release

using GlBuffer = GlHandle<GLuint, gl_release::buffer>;
using GlTexture = GlHandle<GLuint, gl_release::texture>;
using GlVertexArray = GlHandle<GLuint, gl_release::vertex_array>;
using GlFramebuffer = GlHandle<GLuint, gl_release::framebuffer>;
using GlRenderbuffer = GlHandle<GLuint, gl_release::renderbuffer>;
using GlSampler = GlHandle<GLuint, gl_release::sampler>;
using GlShader = GlHandle<GLuint, gl_release::shader>;
using GlProgram = GlHandle<GLuint, gl_release::program>;
using GlSync = GlHandle<GLsync, gl_release::sync>;

}  // namespace platform
