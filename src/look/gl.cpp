// The CRT look through OpenGL 3.3 core: one triangle over the picture's rectangle, the shader
// doing the work; the picture goes up as it is shown, 8 bits a channel.
#include "look/gl.h"

#include <epoxy/gl.h>

#include <vector>

#include "look/look.h"
#include "platform/vga/vga.h"

namespace {

GLuint gnLookProgram, gnOverlayProgram;
GLuint gnVertexArray;
GLuint gnPictureTexture, gnOverlayTexture;
GLint giPicSize, giRect, giOutHeight, giOverlayRect, giOverlayOutHeight;
int gnTextureWidth, gnTextureRows, gnOverlayWidth, gnOverlayHeight;
// The look as last drawn, kept so that a redraw (the inspector's, 70 times a second) only
// copies it: the shader runs when the picture or the rectangle changed.
GLuint gnLookFramebuffer, gnLookColour;
int gnLookWidth, gnLookHeight;
bool gbLookStale = true;
std::vector<uint32_t> gnaUpload;

// The overlay: its texture's pixels as they are, at the columns given.
constexpr const char* kOverlayShader =
    "#version 330 core\n"
    "uniform sampler2D uOverlay;\n"
    "uniform vec4 uRect;\n"
    "uniform float uOutHeight;\n"
    "out vec4 oColour;\n"
    "void main() {\n"
    "  ivec2 at = ivec2(int(gl_FragCoord.x - uRect.x), int(uOutHeight - gl_FragCoord.y));\n"
    "  oColour = vec4(texelFetch(uOverlay, at, 0).rgb, 1.0);\n"
    "}\n";

// Whether a shader compiled or a program linked, as its `status` says; if not, *pError says
// so (szFailure) with the driver's log, and the object is deleted. Shaders and programs have
// functions of the same shape for these.
bool Built(GLuint object, GLenum status, PFNGLGETSHADERIVPROC getStatus, PFNGLGETSHADERINFOLOGPROC getLog,
           PFNGLDELETESHADERPROC remove, const char* szFailure, std::string* pError) {
  GLint ok = GL_FALSE;
  getStatus(object, status, &ok);
  if (ok) return true;
  char log[1024] = {};
  getLog(object, sizeof log, nullptr, log);
  *pError = std::string(szFailure) + log;
  remove(object);
  return false;
}

GLuint Compile(GLenum kind, const std::string& source, std::string* pError) {
  const GLuint shader = glCreateShader(kind);
  const char* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  if (!Built(shader, GL_COMPILE_STATUS, glGetShaderiv, glGetShaderInfoLog, glDeleteShader,
             "the CRT shader does not compile: ", pError)) {
    return 0;
  }
  return shader;
}

GLuint Link(const std::string& fragment, std::string* pError) {
  const GLuint vertex = Compile(GL_VERTEX_SHADER, CrtVertexShader(), pError);
  if (!vertex) return 0;
  const GLuint pixel = Compile(GL_FRAGMENT_SHADER, fragment, pError);
  if (!pixel) {
    glDeleteShader(vertex);
    return 0;
  }
  const GLuint program = glCreateProgram();
  glAttachShader(program, vertex);
  glAttachShader(program, pixel);
  glLinkProgram(program);
  glDeleteShader(vertex);
  glDeleteShader(pixel);
  if (!Built(program, GL_LINK_STATUS, glGetProgramiv, glGetProgramInfoLog, glDeleteProgram,
             "the CRT shader does not link: ", pError)) {
    return 0;
  }
  return program;
}

GLuint MakeTexture() {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return texture;
}

// The whole-output triangle, kept to the rectangle by the viewport (GL counts rows from the
// bottom).
void DrawRect(int outHeight, int x, int y, int w, int h) {
  glViewport(x, outHeight - y - h, w, h);
  glBindVertexArray(gnVertexArray);
  glDrawArrays(GL_TRIANGLES, 0, 3);
}

}  // namespace

bool StartGlLook(std::string* pError) {
  if (!epoxy_is_desktop_gl() || epoxy_gl_version() < 33) {
    *pError = "the CRT look needs OpenGL 3.3, and this context is not one";
    return false;
  }
  gnLookProgram = Link(CrtFragmentShader(), pError);
  if (!gnLookProgram) return false;
  gnOverlayProgram = Link(kOverlayShader, pError);
  if (!gnOverlayProgram) {
    StopGlLook();
    return false;
  }
  giPicSize = glGetUniformLocation(gnLookProgram, "uPicSize");
  giRect = glGetUniformLocation(gnLookProgram, "uRect");
  giOutHeight = glGetUniformLocation(gnLookProgram, "uOutHeight");
  giOverlayRect = glGetUniformLocation(gnOverlayProgram, "uRect");
  giOverlayOutHeight = glGetUniformLocation(gnOverlayProgram, "uOutHeight");
  glGenVertexArrays(1, &gnVertexArray);
  gnPictureTexture = MakeTexture();
  gnOverlayTexture = MakeTexture();
  glGenRenderbuffers(1, &gnLookColour);
  glBindRenderbuffer(GL_RENDERBUFFER, gnLookColour);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 1, 1);
  gnLookWidth = gnLookHeight = 1;
  GLint output = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &output);
  glGenFramebuffers(1, &gnLookFramebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, gnLookFramebuffer);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, gnLookColour);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, GLuint(output));
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  if (!complete || glGetError() != GL_NO_ERROR) {
    *pError = "OpenGL failed to set up the CRT look";
    StopGlLook();
    return false;
  }
  return true;
}

void StopGlLook() {
  if (gnLookProgram) glDeleteProgram(gnLookProgram);
  if (gnOverlayProgram) glDeleteProgram(gnOverlayProgram);
  if (gnVertexArray) glDeleteVertexArrays(1, &gnVertexArray);
  if (gnPictureTexture) glDeleteTextures(1, &gnPictureTexture);
  if (gnOverlayTexture) glDeleteTextures(1, &gnOverlayTexture);
  if (gnLookFramebuffer) glDeleteFramebuffers(1, &gnLookFramebuffer);
  if (gnLookColour) glDeleteRenderbuffers(1, &gnLookColour);
  gnLookFramebuffer = gnLookColour = 0;
  gnLookWidth = gnLookHeight = 0;
  gbLookStale = true;
  gnLookProgram = gnOverlayProgram = gnVertexArray = gnPictureTexture = gnOverlayTexture = 0;
  gnTextureWidth = gnTextureRows = gnOverlayWidth = gnOverlayHeight = 0;
}

void UploadGlLookPicture(const uint8_t* pPixels, int width, int rows, const uint8_t (*pDac)[3]) {
  uint32_t colours[256];
  for (int i = 0; i < 256; ++i) {
    colours[i] = 0xFF000000u | uint32_t(WidenLevel(pDac[i][0])) << 16 | uint32_t(WidenLevel(pDac[i][1])) << 8 |
                 WidenLevel(pDac[i][2]);
  }
  const size_t size = size_t(width) * rows;
  if (gnaUpload.size() < size) gnaUpload.resize(size);
  for (size_t i = 0; i < size; ++i) gnaUpload[i] = colours[pPixels[i]];
  glBindTexture(GL_TEXTURE_2D, gnPictureTexture);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  if (width != gnTextureWidth || rows != gnTextureRows) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, rows, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, gnaUpload.data());
    gnTextureWidth = width, gnTextureRows = rows;
  } else {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, rows, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, gnaUpload.data());
  }
  gbLookStale = true;
}

void DrawGlLook(int outWidth, int outHeight, int rectX, int rectY, int rectW, int rectH) {
  GLint output = 0;  // the framebuffer the caller draws into: the window's, or a test's
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &output);
  glDisable(GL_SCISSOR_TEST);
  if (gnTextureWidth && rectW > 0 && rectH > 0 && (gbLookStale || rectW != gnLookWidth || rectH != gnLookHeight)) {
    if (rectW != gnLookWidth || rectH != gnLookHeight) {
      glBindRenderbuffer(GL_RENDERBUFFER, gnLookColour);
      glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, rectW, rectH);
      gnLookWidth = rectW, gnLookHeight = rectH;
    }
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, gnLookFramebuffer);
    glUseProgram(gnLookProgram);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, gnPictureTexture);
    glUniform2f(giPicSize, float(gnTextureWidth), float(gnTextureRows));
    glUniform4f(giRect, 0.0f, 0.0f, float(rectW), float(rectH));
    glUniform1f(giOutHeight, float(rectH));
    DrawRect(rectH, 0, 0, rectW, rectH);
    gbLookStale = false;
  }
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(output));
  glViewport(0, 0, outWidth, outHeight);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  if (!gnTextureWidth || rectW <= 0 || rectH <= 0) return;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, gnLookFramebuffer);
  glBlitFramebuffer(0, 0, rectW, rectH, rectX, outHeight - rectY - rectH, rectX + rectW, outHeight - rectY,
                    GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(output));
}

void DrawGlOverlay(const void* pPixels, int pitch, int x, int width, int outHeight) {
  if (width <= 0 || outHeight <= 0) return;
  glBindTexture(GL_TEXTURE_2D, gnOverlayTexture);
  if (width != gnOverlayWidth || outHeight != gnOverlayHeight) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, outHeight, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
    gnOverlayWidth = width, gnOverlayHeight = outHeight;
  }
  glPixelStorei(GL_UNPACK_ROW_LENGTH, pitch / 4);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, outHeight, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                  static_cast<const uint8_t*>(pPixels) + size_t(x) * 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glUseProgram(gnOverlayProgram);
  glUniform4f(giOverlayRect, float(x), 0.0f, float(width), float(outHeight));
  glUniform1f(giOverlayOutHeight, float(outHeight));
  DrawRect(outHeight, x, 0, width, outHeight);
}
