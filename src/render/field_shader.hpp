#pragma once

#include <string>
#include <string_view>

#include "platform/gl_functions.hpp"
#include "platform/gl_handles.hpp"

// The field renderer's shaders: one built-in GLSL 3.30 source with three
// entries, "vs" (the vertex stage), "ps" (opaque batches) and "marker"
// (blended batches). Each entry is compiled on its own: the source sees
// ENTRY_<entry> defined, and exactly one main is compiled in.

// The source as it is built in, without its version line.
std::string_view field_shader_source();

// Compiles one entry for a stage (GL_VERTEX_SHADER or GL_FRAGMENT_SHADER).
// A compile failure raises the compiler's log; a failure without a log, or a
// shader object GL refuses to make, raises "Compile field shader failed
// (0x..)".
platform::GlShader compile_field_shader(const platform::GlFunctions& gl, std::string_view entry,
                                        GLenum stage);

// Links a vertex and a pixel entry into a program with the vertex inputs at
// the locations the renderer sets up. A link failure raises the linker's
// log; a program object GL refuses to make raises "{step} failed (0x..)".
platform::GlProgram link_field_program(const platform::GlFunctions& gl, const platform::GlShader& vertex,
                                       const platform::GlShader& pixel, const char* step);

// Tests put a source of their own in place of the built-in one while this
// lives (one at a time).
class ScopedFieldShaderSource {
  public:
    explicit ScopedFieldShaderSource(std::string source);
    ~ScopedFieldShaderSource();
    ScopedFieldShaderSource(const ScopedFieldShaderSource&) = delete;
    ScopedFieldShaderSource& operator=(const ScopedFieldShaderSource&) = delete;
};
