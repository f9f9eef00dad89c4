/*
 * Holds the field renderer's GLSL source and turns one entry of it into a compiled shader, and a
 * vertex and a pixel shader into a linked program. compile_field_shader prepends a version line
 * and an ENTRY_ define to whatever field_shader_source returns at that moment: the built-in
 * string, or the text a ScopedFieldShaderSource has put in the process-wide override slot. The
 * slot must therefore be filled before compiling for a replacement source to take effect. Compile
 * and link both read GL's status and, on failure, go through raise_log, which throws the info log
 * or, when there is none, raise_step's message of step and GL error code.
 */
#include "render/field_shader.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

// Vertex inputs (one 32-byte vertex): position, texture coordinates, colour
// bytes, the bone (0 = world geometry, else a 1-based palette entry) and four
// normal bytes, of which the fourth marks the figures' parts (1: coloured,
// 2: grey). Materials are (v shift, alpha factor, u shift, hidden flag).
constexpr std::string_view built_in_source = R"glsl(
layout(std140) uniform Scene {
    vec4 eyeNear;      // eye x, y, z; camera near
    vec4 angles;       // cos yaw, sin yaw, cos pitch, sin pitch
    vec4 projection;   // x scale, y scale, far, materials filled
    vec4 depthParams;  // depth numerator, near of the parts, fog start, cinema
    vec4 fog;          // fog colour, 1 / (fog end - fog start); all 0 without fog
    vec4 material[1024];
    vec4 lightColor[3];
    vec4 lightDir[3];
};

layout(std140) uniform Pose {
    mat4 bones[1024];
};

#ifdef ENTRY_vs
layout(location = 0) in vec3 position;
layout(location = 1) in vec2 texcoord;
layout(location = 2) in vec4 color;
layout(location = 3) in uint bone;
layout(location = 4) in ivec4 normal;

out vec2 uv;
out vec4 tint;
out float viewDepth;

void main() {
    vec3 p = position;
    vec2 t = texcoord;
    vec4 c = color;
    int mark = normal.w;
    bool cinema = depthParams.w > 0.0;
    bool hidden = false;
    if (bone != 0u) {
        uint entry = min(bone - 1u, 1023u);
        mat4 m = bones[entry];
        vec4 q = m * vec4(position, 1.0);
        p = q.xyz / q.w;
        if (bone > 1u && lightColor[0].w > 0.0 && normal.xyz != ivec3(0)) {
            vec3 n = (m * vec4(max(vec3(normal.xyz) / 127.0, vec3(-1.0)), 0.0)).xyz;
            n *= inversesqrt(max(dot(n, n), 1e-12));
            vec3 lit = lightColor[0].rgb;
            for (int j = 1; j < 3; ++j) lit += lightColor[j].rgb * max(0.0, dot(n, lightDir[j].xyz));
            c.rgb = clamp(lit, 0.0, 1.0);
        }
        vec4 row = material[entry];
        if (projection.w > 0.0) {
            if (cinema) {
                t += vec2(row.z, row.x);
                c.a *= row.y;
            } else if (mark != 0) {
                hidden = !(row.w <= 0.0);
                if (mark == 1) {
                    t.y += row.x;
                    c.a = floor(clamp(c.a * 255.0 * row.y + 0.5, 0.0, 255.0)) / 255.0;
                }
            }
        }
    }
    vec3 d = p - eyeNear.xyz;
    float right = d.x * angles.x + d.z * angles.y;
    float forward = d.x * angles.y - d.z * angles.x;
    float up = d.y * angles.z - forward * angles.w;
    float z = d.y * angles.w + forward * angles.z;
    // Image row 0 lands in the target's row 0, where SDL reads a texture's top.
    gl_Position = vec4(right * projection.x, -up * projection.y, depthParams.x, z);
    float nearDepth = (mark != 0 && !cinema) ? depthParams.y : eyeNear.w;
    gl_ClipDistance[0] = hidden ? -1.0 : z - nearDepth;
    gl_ClipDistance[1] = projection.z - z;
    uv = t;
    tint = c;
    viewDepth = z;
}
#endif

#if defined(ENTRY_ps) || defined(ENTRY_marker)
uniform sampler2D surface;

in vec2 uv;
in vec4 tint;
in float viewDepth;

out vec4 result;

vec3 distanceFog(vec3 c) {
    if (fog.w == 0.0) return c;
    float f = clamp((viewDepth - depthParams.z) * fog.w, 0.0, 1.0);
    return mix(c, fog.rgb, f);
}

// Channels truncated to 8 bits, as the CPU rasteriser keeps them.
vec3 quantised(vec3 c) {
    return floor(clamp(c, 0.0, 1.0) * 255.0) / 255.0;
}
#endif

#ifdef ENTRY_ps
void main() {
    vec4 texel = texture(surface, uv);
    if (texel.a < 79.5 / 255.0) discard;
    result = vec4(distanceFog(quantised(texel.rgb * tint.rgb)), 1.0);
}
#endif

#ifdef ENTRY_marker
void main() {
    vec4 c = texture(surface, uv) * tint;
    if (c.a < 0.001) discard;
    result = vec4(distanceFog(quantised(c.rgb)), c.a);
}
#endif
)glsl";

// A function-local static, so the slot exists on first use whatever the order of static
// initialisation; it is one slot for the whole process, not one per thread.
std::optional<std::string>& source_override() {
    static std::optional<std::string> source;
    return source;
}

[[noreturn]] void raise_step(const char* step, GLenum code) {
    // The code is printed in hex with a 0x prefix: step "Compile field shader" with code 1280
    // gives "Compile field shader failed (0x500)".
    throw std::runtime_error(fmt::format("{} failed ({:#x})", step, code));
}

// Raises the log of a shader or program that failed; without a log, the step
// and GL's error code.
template <typename GetLength, typename GetLog>
[[noreturn]] void raise_log(const platform::GlFunctions& gl, const char* step, GetLength get_length,
                            GetLog get_log) {
    // Starts at 0, so a query that writes nothing still yields a buffer of one character through
    // the clamp below.
    GLint length = 0;
    get_length(&length);
    // A log is text for people: a few kilobytes say all there is to say.
    std::vector<GLchar> log(static_cast<std::size_t>(std::clamp(length, 1, 65536)), '\0');
    GLsizei written = 0;
    // `written` counts the characters stored, without the terminator, so the message below is
    // built from exactly that many.
    get_log(static_cast<GLsizei>(log.size()), &written, log.data());
    // An empty log leaves only GL's error state to report.
    if (written <= 0) raise_step(step, platform::take_gl_error(gl));
    throw std::runtime_error(std::string(log.data(), static_cast<std::size_t>(written)));
}

}  // namespace

// The view points into the override's string while one is set, so it must not be kept past the
// ScopedFieldShaderSource that supplied it.
std::string_view field_shader_source() {
    const std::optional<std::string>& swapped = source_override();
    return swapped ? std::string_view(*swapped) : built_in_source;
}

platform::GlShader compile_field_shader(const platform::GlFunctions& gl, std::string_view entry,
                                        GLenum stage) {
    constexpr const char* step = "Compile field shader";
    // GLSL wants #version before anything else, so it goes here rather than in the source; entry
    // "vs" gives "#version 330 core\n#define ENTRY_vs 1\n", which selects the vertex main.
    const std::string prelude = fmt::format("#version 330 core\n#define ENTRY_{} 1\n", entry);
    const std::string_view source = field_shader_source();
    platform::GlShader shader(gl, gl.CreateShader(stage));
    if (!shader) raise_step(step, platform::take_gl_error(gl));
    const std::array<const GLchar*, 2> parts = {prelude.data(), source.data()};
    // Explicit lengths mean neither part is read up to a terminator; a string_view need not have
    // one.
    const std::array<GLint, 2> lengths = {static_cast<GLint>(prelude.size()),
                                          static_cast<GLint>(source.size())};
    gl.ShaderSource(shader.get(), 2, parts.data(), lengths.data());
    gl.CompileShader(shader.get());
    // Starts false, so a status GL never writes counts as a failed compile.
    GLint compiled = GL_FALSE;
    gl.GetShaderiv(shader.get(), GL_COMPILE_STATUS, &compiled);
    if (compiled == GL_TRUE) return shader;
    // The log is read from this shader object before the throw; the lambdas query it by this
    // copied name.
    const GLuint name = shader.get();
    raise_log(
        gl, step, [&](GLint* length) { gl.GetShaderiv(name, GL_INFO_LOG_LENGTH, length); },
        [&](GLsizei size, GLsizei* written, GLchar* log) { gl.GetShaderInfoLog(name, size, written, log); });
}

platform::GlProgram link_field_program(const platform::GlFunctions& gl, const platform::GlShader& vertex,
                                       const platform::GlShader& pixel, const char* step) {
    platform::GlProgram program(gl, gl.CreateProgram());
    if (!program) raise_step(step, platform::take_gl_error(gl));
    gl.AttachShader(program.get(), vertex.get());
    gl.AttachShader(program.get(), pixel.get());
    // An output binding takes effect only at link time, so it must come before LinkProgram; both
    // pixel entries write `result`, which lands in draw buffer 0.
    gl.BindFragDataLocation(program.get(), 0, "result");
    gl.LinkProgram(program.get());
    GLint linked = GL_FALSE;
    gl.GetProgramiv(program.get(), GL_LINK_STATUS, &linked);
    if (linked == GL_TRUE) return program;
    const GLuint name = program.get();
    raise_log(
        gl, step, [&](GLint* length) { gl.GetProgramiv(name, GL_INFO_LOG_LENGTH, length); },
        [&](GLsizei size, GLsizei* written, GLchar* log) { gl.GetProgramInfoLog(name, size, written, log); });
}

// Assigning replaces any text already set; the destructor then clears the slot rather than
// restoring an earlier one, so nested scopes do not stack.
ScopedFieldShaderSource::ScopedFieldShaderSource(std::string source) {
    source_override() = std::move(source);
}

ScopedFieldShaderSource::~ScopedFieldShaderSource() {
    source_override().reset();
}
