// vgaspin_look_bench: what the CRT look costs a picture, on the processor (the recordings') and
// through OpenGL (the window's: under Xvfb that is Mesa's llvmpipe): a new picture's upload and
// draw, the upload alone, and a redraw of the picture kept.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "look/gl.h"
#include "look/look.h"

namespace {

struct TPicture {
  std::vector<uint8_t> naPixels = std::vector<uint8_t>(320 * 400);
  uint8_t naDac[256][3] = {};
  TPicture() {
    for (int y = 0; y < 400; ++y) {
      for (int x = 0; x < 320; ++x) naPixels[size_t(y) * 320 + x] = uint8_t((x / 7 + (y / 5) * 3) % 16);
    }
    for (int i = 0; i < 256; ++i) {
      naDac[i][0] = uint8_t((i * 37) % 64), naDac[i][1] = uint8_t((i * 23 + 10) % 64), naDac[i][2] = uint8_t((i * 51 + 5) % 64);
    }
  }
};
const TPicture gPicture;

void BM_CrtProcessor(benchmark::State& state) {
  const int w = int(state.range(0)), h = int(state.range(1));
  std::vector<uint32_t> out(size_t(w) * h);
  TCrtRenderer renderer;
  for (auto _ : state) {
    RenderCrt(&renderer, gPicture.naPixels.data(), 320, 400, gPicture.naDac, out.data(), w, 0, 0, w, h);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_CrtProcessor)->Args({960, 720})->Args({1920, 1440})->Unit(benchmark::kMillisecond)->MinTime(0.5);

// One OpenGL 3.3 core context on a hidden window, and a framebuffer of the output's size.
struct TGl {
  SDL_Window* pWindow = nullptr;
  SDL_GLContext pContext = nullptr;
  std::string sError;
  bool Start() {
    if (pContext) return true;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return sError = SDL_GetError(), false;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    pWindow = SDL_CreateWindow("look_bench", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (pWindow) pContext = SDL_GL_CreateContext(pWindow);
    if (!pContext) return sError = SDL_GetError(), false;
    return StartGlLook(&sError);
  }
};
TGl gGl;

bool GlOrSkip(benchmark::State& state) {
  if (gGl.Start()) return true;
  state.SkipWithError(("no OpenGL 3.3: " + gGl.sError).c_str());
  return false;
}

void BM_CrtGlDraw(benchmark::State& state) {
  if (!GlOrSkip(state)) return;
  const int w = int(state.range(0)), h = int(state.range(1));
  GLuint framebuffer = 0, colour = 0;
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glGenRenderbuffers(1, &colour);
  glBindRenderbuffer(GL_RENDERBUFFER, colour);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
  // A new picture each time (the shader runs), or the same one again (the look kept is copied,
  // as for the inspector's redraws).
  const bool fresh = state.range(2) != 0;
  UploadGlLookPicture(gPicture.naPixels.data(), 320, 400, gPicture.naDac);
  for (auto _ : state) {
    if (fresh) UploadGlLookPicture(gPicture.naPixels.data(), 320, 400, gPicture.naDac);
    DrawGlLook(w, h, 0, 0, w, h);
    glFinish();
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteRenderbuffers(1, &colour);
  glDeleteFramebuffers(1, &framebuffer);
}
BENCHMARK(BM_CrtGlDraw)
    ->ArgNames({"w", "h", "new_picture"})
    ->Args({960, 720, 1})
    ->Args({1920, 1440, 1})
    ->Args({960, 720, 0})
    ->Args({1920, 1440, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_CrtGlUpload(benchmark::State& state) {
  if (!GlOrSkip(state)) return;
  for (auto _ : state) {
    UploadGlLookPicture(gPicture.naPixels.data(), 320, 400, gPicture.naDac);
    glFinish();
  }
}
BENCHMARK(BM_CrtGlUpload)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::AddCustomContext("renderer", "see GL_RENDERER below");
  benchmark::RunSpecifiedBenchmarks();
  if (gGl.pContext) std::printf("GL_RENDERER: %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
  benchmark::Shutdown();
  return 0;
}
