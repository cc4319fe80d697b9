// The window's CRT look through OpenGL (Mesa's llvmpipe under Xvfb in the tests): the shader's
// picture matches the processor's rendering of the same constants, and its scan lines fall on
// the picture's lines.
#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "look/gl.h"
#include "look/look.h"
#include "tests/display/window/x_session.h"
#include "tests/look/look_fixture.h"

using namespace vgaspin_look_test;

namespace {

::testing::Environment* const gpXServer = ::testing::AddGlobalTestEnvironment(new vgaspin_window_test::XServer);

// The most a channel of the shader's picture may differ from the processor's, in levels of 255
// (and on average less than a hundredth of one): both work in single precision, but the GPU's
// pow, exp and sqrt are its own. llvmpipe comes within 1.
constexpr int kTolerance = 2;

// A hidden window with an OpenGL 3.3 core context, and a framebuffer to draw into.
class GlLook : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    window_ = SDL_CreateWindow("gl_look_tests", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    context_ = SDL_GL_CreateContext(window_);
    ASSERT_NE(context_, nullptr) << SDL_GetError();
    std::string error;
    ASSERT_TRUE(StartGlLook(&error)) << error;
  }
  void TearDown() override {
    if (context_) {
      StopGlLook();
      SDL_GL_DeleteContext(context_);
    }
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();
  }
  // The look of `picture` over an output of outW x outH, at the rectangle given, as read back.
  std::vector<uint32_t> Draw(const TLookPicture& picture, int outW, int outH, int x, int y, int w, int h) {
    GLuint framebuffer = 0, colour = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, outW, outH);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    UploadGlLookPicture(picture.naPixels.data(), picture.nWidth, picture.nRows, picture.naDac);
    DrawGlLook(outW, outH, x, y, w, h);
    std::vector<uint32_t> bottomUp(size_t(outW) * outH), out(bottomUp.size());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, outW, outH, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, bottomUp.data());
    for (int row = 0; row < outH; ++row) {
      std::copy_n(bottomUp.data() + size_t(outH - 1 - row) * outW, outW, out.data() + size_t(row) * outW);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteRenderbuffers(1, &colour);
    glDeleteFramebuffers(1, &framebuffer);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    return out;
  }
  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
};

}  // namespace

TEST_F(GlLook, MatchesTheProcessorsRenderingAtEveryScale) {
  const TLookPicture picture = BusyPicture();
  const struct {
    const char* szName;
    int nOutW, nOutH;
    int nX, nY, nW, nH;  // the picture's rectangle in the output
  } kCases[] = {
      {"the default window, 1.8 window pixels a line", 960, 720, 0, 0, 960, 720},
      {"2 a line, letterboxed and beside an inspector", 1000, 900, 20, 50, 640, 800},
      {"3 a line", 960, 1200, 0, 0, 960, 1200},
      {"4.5 a line, an odd rectangle", 1500, 1800, 31, 0, 1440, 1800},
      {"below one window pixel a picture pixel", 200, 240, 0, 0, 200, 240},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.szName);
    const std::vector<uint32_t> gpu = Draw(picture, c.nOutW, c.nOutH, c.nX, c.nY, c.nW, c.nH);
    std::vector<uint32_t> cpu(size_t(c.nOutW) * c.nOutH, 0xFF000000u);
    TCrtRenderer renderer;
    RenderCrt(&renderer, picture.naPixels.data(), picture.nWidth, picture.nRows, picture.naDac, cpu.data(), c.nOutW,
              c.nX, c.nY, c.nW, c.nH);
    int worst = 0, worstX = 0, worstY = 0;
    double total = 0;
    for (int y = 0; y < c.nOutH; ++y) {
      for (int x = 0; x < c.nOutW; ++x) {
        const uint32_t a = gpu[size_t(y) * c.nOutW + x], b = cpu[size_t(y) * c.nOutW + x];
        for (int i = 0; i < 3; ++i) {
          const int d = std::abs(Channel(a, i) - Channel(b, i));
          total += d;
          if (d > worst) worst = d, worstX = x, worstY = y;
        }
      }
    }
    const double mean = total / (3.0 * c.nOutW * c.nOutH);
    std::printf("%s: largest difference %d at (%d, %d), mean %.4f\n", c.szName, worst, worstX, worstY, mean);
    EXPECT_LE(worst, kTolerance) << "at (" << worstX << ", " << worstY << ")";
    EXPECT_LT(mean, 0.01);
  }
}

TEST_F(GlLook, ScanLinesFallOnThePictureLines) {
  const TLookPicture flat = FlatPicture();
  for (double perLine : {2.0, 3.0, 4.5}) {
    SCOPED_TRACE("window pixels per line " + std::to_string(perLine));
    const int w = 960, h = int(std::lround(perLine * flat.nRows));
    const std::vector<uint32_t> out = Draw(flat, w, h, 0, 0, w, h);
    auto rowLuma = [&](int y) {
      double sum = 0;
      for (int x = 300; x < 372; ++x) sum += Luma(out[size_t(y) * w + x]);
      return sum / 72;
    };
    double dimmest = 1e9, brightest = 0;
    for (int k = 1; k < flat.nRows - 1; ++k) {
      const int first = int(std::ceil(k * perLine)), last = int(std::ceil((k + 1) * perLine)) - 1;
      int brightRow = first;
      for (int y = first; y <= last; ++y) {
        if (rowLuma(y) > rowLuma(brightRow) + 1e-9) brightRow = y;
        dimmest = std::min(dimmest, rowLuma(y));
        brightest = std::max(brightest, rowLuma(y));
      }
      if (perLine < 2.5) continue;
      const double centre = (k + 0.5) * perLine - 0.5;
      ASSERT_LE(std::fabs(brightRow - centre), 0.5 + 1e-9) << "line " << k << ": brightest row " << brightRow;
      ASSERT_LT(rowLuma(int(std::floor((k + 1) * perLine))), rowLuma(brightRow)) << "line " << k;
    }
    if (perLine < 2.5) {
      EXPECT_LT(brightest - dimmest, 1.0) << "lines where there should be none";
    } else {
      EXPECT_GT(brightest / dimmest, 1.25) << "the gaps are too faint";
    }
  }
}
