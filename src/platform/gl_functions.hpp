/*
 * Lists every OpenGL entry point the program needs, once, as an X-macro of name and
 * function-pointer type pairs; both the struct of pointers and the loader expand it. GlFunctions
 * holds one member per entry plus ClipControl. load_gl_functions fills them from
 * SDL_GL_GetProcAddress on the current context, and take_gl_error drains the error queue through
 * the loaded GetError. Functions the header declares directly take their type through decltype of
 * that declaration, and the rest take the PFN typedefs of SDL_opengl.h. The table has to be loaded
 * while the intended context is current, and its result has to be checked before anything is
 * called through it.
 */
#pragma once

#include <SDL.h>
#include <SDL_opengl.h>

#include <string>

namespace platform {

// The OpenGL entry points the field renderer calls, taken from the context of
// SDL's "opengl" renderer through SDL_GL_GetProcAddress: the program links no
// GL library of its own, so it runs wherever SDL found one.
#define OSTRANE_GL_CORE_FUNCTIONS(X)                                           \
    X(GetError, decltype(&::glGetError))                                       \
    X(GetString, decltype(&::glGetString))                                     \
    X(GetIntegerv, decltype(&::glGetIntegerv))                                 \
    X(GetFloatv, decltype(&::glGetFloatv))                                     \
    X(GetBooleanv, decltype(&::glGetBooleanv))                                 \
    X(Enable, decltype(&::glEnable))                                           \
    X(Disable, decltype(&::glDisable))                                         \
    X(IsEnabled, decltype(&::glIsEnabled))                                     \
    X(Viewport, decltype(&::glViewport))                                       \
    X(Scissor, decltype(&::glScissor))                                         \
    X(ClearColor, decltype(&::glClearColor))                                   \
    X(ClearDepth, decltype(&::glClearDepth))                                   \
    X(Clear, decltype(&::glClear))                                             \
    X(DepthFunc, decltype(&::glDepthFunc))                                     \
    X(DepthMask, decltype(&::glDepthMask))                                     \
    X(ColorMask, decltype(&::glColorMask))                                     \
    X(CullFace, decltype(&::glCullFace))                                       \
    X(BindTexture, decltype(&::glBindTexture))                                 \
    X(GenTextures, decltype(&::glGenTextures))                                 \
    X(DeleteTextures, decltype(&::glDeleteTextures))                           \
    X(TexImage2D, decltype(&::glTexImage2D))                                   \
    X(TexParameteri, decltype(&::glTexParameteri))                             \
    X(PixelStorei, decltype(&::glPixelStorei))                                 \
    X(DrawArrays, decltype(&::glDrawArrays))                                   \
    X(Flush, decltype(&::glFlush))                                             \
    X(ActiveTexture, PFNGLACTIVETEXTUREPROC)                                   \
    X(BlendFuncSeparate, PFNGLBLENDFUNCSEPARATEPROC)                           \
    X(BlendEquationSeparate, PFNGLBLENDEQUATIONSEPARATEPROC)                   \
    X(GenBuffers, PFNGLGENBUFFERSPROC)                                         \
    X(DeleteBuffers, PFNGLDELETEBUFFERSPROC)                                   \
    X(BindBuffer, PFNGLBINDBUFFERPROC)                                         \
    X(BufferData, PFNGLBUFFERDATAPROC)                                         \
    X(BufferSubData, PFNGLBUFFERSUBDATAPROC)                                   \
    X(BindBufferBase, PFNGLBINDBUFFERBASEPROC)                                 \
    X(BindBufferRange, PFNGLBINDBUFFERRANGEPROC)                               \
    X(GetIntegeri_v, PFNGLGETINTEGERI_VPROC)                                   \
    X(GenVertexArrays, PFNGLGENVERTEXARRAYSPROC)                               \
    X(DeleteVertexArrays, PFNGLDELETEVERTEXARRAYSPROC)                         \
    X(BindVertexArray, PFNGLBINDVERTEXARRAYPROC)                               \
    X(VertexAttribPointer, PFNGLVERTEXATTRIBPOINTERPROC)                       \
    X(VertexAttribIPointer, PFNGLVERTEXATTRIBIPOINTERPROC)                     \
    X(EnableVertexAttribArray, PFNGLENABLEVERTEXATTRIBARRAYPROC)               \
    X(CreateShader, PFNGLCREATESHADERPROC)                                     \
    X(ShaderSource, PFNGLSHADERSOURCEPROC)                                     \
    X(CompileShader, PFNGLCOMPILESHADERPROC)                                   \
    X(GetShaderiv, PFNGLGETSHADERIVPROC)                                       \
    X(GetShaderInfoLog, PFNGLGETSHADERINFOLOGPROC)                             \
    X(DeleteShader, PFNGLDELETESHADERPROC)                                     \
    X(CreateProgram, PFNGLCREATEPROGRAMPROC)                                   \
    X(AttachShader, PFNGLATTACHSHADERPROC)                                     \
    X(BindAttribLocation, PFNGLBINDATTRIBLOCATIONPROC)                         \
    X(BindFragDataLocation, PFNGLBINDFRAGDATALOCATIONPROC)                     \
    X(LinkProgram, PFNGLLINKPROGRAMPROC)                                       \
    X(GetProgramiv, PFNGLGETPROGRAMIVPROC)                                     \
    X(GetProgramInfoLog, PFNGLGETPROGRAMINFOLOGPROC)                           \
    X(DeleteProgram, PFNGLDELETEPROGRAMPROC)                                   \
    X(UseProgram, PFNGLUSEPROGRAMPROC)                                         \
    X(GetUniformBlockIndex, PFNGLGETUNIFORMBLOCKINDEXPROC)                     \
    X(UniformBlockBinding, PFNGLUNIFORMBLOCKBINDINGPROC)                       \
    X(GetUniformLocation, PFNGLGETUNIFORMLOCATIONPROC)                         \
    X(Uniform1i, PFNGLUNIFORM1IPROC)                                           \
    X(GenFramebuffers, PFNGLGENFRAMEBUFFERSPROC)                               \
    X(DeleteFramebuffers, PFNGLDELETEFRAMEBUFFERSPROC)                         \
    X(BindFramebuffer, PFNGLBINDFRAMEBUFFERPROC)                               \
    X(FramebufferTexture2D, PFNGLFRAMEBUFFERTEXTURE2DPROC)                     \
    X(FramebufferRenderbuffer, PFNGLFRAMEBUFFERRENDERBUFFERPROC)               \
    X(CheckFramebufferStatus, PFNGLCHECKFRAMEBUFFERSTATUSPROC)                 \
    X(GenRenderbuffers, PFNGLGENRENDERBUFFERSPROC)                             \
    X(DeleteRenderbuffers, PFNGLDELETERENDERBUFFERSPROC)                       \
    X(BindRenderbuffer, PFNGLBINDRENDERBUFFERPROC)                             \
    X(RenderbufferStorageMultisample, PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC) \
    X(BlitFramebuffer, PFNGLBLITFRAMEBUFFERPROC)                               \
    X(GenSamplers, PFNGLGENSAMPLERSPROC)                                       \
    X(DeleteSamplers, PFNGLDELETESAMPLERSPROC)                                 \
    X(BindSampler, PFNGLBINDSAMPLERPROC)                                       \
    X(SamplerParameteri, PFNGLSAMPLERPARAMETERIPROC)                           \
    X(FenceSync, PFNGLFENCESYNCPROC)                                           \
    X(ClientWaitSync, PFNGLCLIENTWAITSYNCPROC)                                 \
    X(DeleteSync, PFNGLDELETESYNCPROC)

// A table of loaded entry points, one per list entry, named without the gl prefix so that a call
// reads gl.Clear(...). It holds plain pointers and owns nothing, so a copy calls into the same
// context. GlHandle and GlStateGuard keep a pointer or reference to one, so it must outlive every
// handle and guard made from it. A member the loader could not find stays null, and the loader's
// returned name is how a caller learns of that before making any call.
struct GlFunctions {
// Each entry becomes a pointer member of its listed type, initialised to null. Adding a line to
// the list gives the function both a member here and a load in load_gl_functions.
#define OSTRANE_GL_MEMBER(name, type) type name = nullptr;
    // The undef keeps the helper macro out of every file that includes this header. ClipControl
    // sits outside the list so that a null value for it never makes the loader report a missing
    // function; GlStateGuard tests it for null before it touches clip state.
    OSTRANE_GL_CORE_FUNCTIONS(OSTRANE_GL_MEMBER)
#undef OSTRANE_GL_MEMBER
    // Only from GL 4.5 or GL_ARB_clip_control: checked apart from the rest.
    PFNGLCLIPCONTROLPROC ClipControl = nullptr;
};

// Loads every function from the current context. Returns the name of the
// first function the context lacks (without the "gl"), or an empty string
// when all are there; a missing clip control is left to the caller.
std::string load_gl_functions(GlFunctions& gl);

// Takes and clears every pending error; returns the first, or GL_NO_ERROR.
GLenum take_gl_error(const GlFunctions& gl);

}  // namespace platform
