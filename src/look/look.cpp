// The CRT look on the processor: the shader's steps (crt.glsl) one window pixel at a time, in
// single precision as the GPU takes them, so that the two agree within a level or two.
#include "look/look.h"

#include <algorithm>
#include <cmath>

#include "look/crt_shader.h"
#include "platform/vga/vga.h"

namespace crtlook {
#include "look/crt_params.h"
}  // namespace crtlook

using namespace crtlook;

bool ParseLook(const std::string& name, ELook* pLook) {
  if (name == "sharp") {
    *pLook = ELook::Sharp;
  } else if (name == "crt") {
    *pLook = ELook::Crt;
  } else {
    return false;
  }
  return true;
}

const char* LookName(ELook look) { return look == ELook::Crt ? "crt" : "sharp"; }

std::string CrtVertexShader() {
  // One triangle over the whole output; the fragment shader works from gl_FragCoord alone.
  return "#version 330 core\n"
         "void main() {\n"
         "  vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));\n"
         "  gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);\n"
         "}\n";
}

std::string CrtFragmentShader() {
  return std::string("#version 330 core\n") + kCrtParamsSource + kCrtShaderSource;
}

namespace {

float Erf(float x) {
  const float x2 = x * x;
  const float a = 0.147f * x2;
  const float v = std::sqrt(1.0f - std::exp(-x2 * (1.27324f + a) / (1.0f + a)));
  return x < 0 ? -v : x > 0 ? v : 0.0f;
}

float Below(float x, float sigma) { return 0.5f + 0.5f * Erf(x / (sigma * 1.41421f)); }

float Clamp01(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

}  // namespace

void PrepareCrt(TCrtRenderer* pRenderer, const uint8_t* pPixels, int picWidth, int picHeight,
                const uint8_t (*pDac)[3]) {
  float levels[256][3];
  for (int i = 0; i < 256; ++i) {
    for (int c = 0; c < 3; ++c) levels[i][c] = float(WidenLevel(pDac[i][c])) / 255.0f;
  }
  pRenderer->nPicWidth = picWidth, pRenderer->nPicHeight = picHeight;
  pRenderer->vSignal.resize(size_t(picWidth) * picHeight * 3);
  float* out = pRenderer->vSignal.data();
  for (size_t i = 0; i < size_t(picWidth) * picHeight; ++i, out += 3) {
    const float* level = levels[pPixels[i]];
    out[0] = level[0], out[1] = level[1], out[2] = level[2];
  }
}

void RenderCrtRows(const TCrtRenderer& renderer, uint32_t* pOut, int outPitch, int rectX, int rectY, int rectW,
                   int rectH, int rowFrom, int rowTo) {
  const int pw = renderer.nPicWidth, ph = renderer.nPicHeight;
  const float fw = float(pw), fh = float(ph);
  const float perPixelX = float(rectW) / fw, perPixelY = float(rectH) / fh;
  const float spanX = fw / float(rectW), spanY = fh / float(rectH);
  const float mmX = kPictureWidthMm / fw, mmY = kPictureHeightMm / fh;
  const float ampSigma = kAmplifierSigmaPerHz / kAmplifierBandwidthHz * fw / kActiveLineSeconds;
  const float spotSigma = kSpotFwhmDimMm / kFwhmPerSigma / mmX;
  const float hSigma = std::sqrt(ampSigma * ampSigma + spotSigma * spotSigma + spanX * spanX / 12.0f);
  const float scan = Clamp01((perPixelY - kScanFrom) / (kScanFull - kScanFrom));
  const bool masked = perPixelX >= kMaskFrom;
  const int pitch = 3 * std::max(1, int(perPixelX / 4.0f));
  const float maskMean = (kMaskStripe + 2.0f * kMaskDim) / 3.0f;
  const float glowRadius2 = kGlowRadiusMm * kGlowRadiusMm;
  auto signalAt = [&](int x, int y) {
    x = std::clamp(x, 0, pw - 1), y = std::clamp(y, 0, ph - 1);
    return renderer.vSignal.data() + (size_t(y) * pw + x) * 3;
  };
  for (int y = rowFrom; y < rowTo; ++y) {
    uint32_t* row = pOut + size_t(rectY + y) * outPitch + rectX;
    for (int x = 0; x < rectW; ++x) {
      float px = (float(x) + 0.5f) / float(rectW) * 2.0f - 1.0f;
      float py = (float(y) + 0.5f) / float(rectH) * 2.0f - 1.0f;
      const float bend = 1.0f + kCurvature * (px * px + py * py);
      px *= bend, py *= bend;
      if (std::fabs(px) > 1.0f || std::fabs(py) > 1.0f) {
        row[x] = 0xFF000000u;
        continue;
      }
      const float u = (px + 1.0f) * 0.5f * fw, v = (py + 1.0f) * 0.5f * fh;
      const int j0 = int(std::floor(u)), k0 = int(std::floor(v));
      float light[3] = {}, glow[3] = {};
      float glowWeights = 0;
      for (int dk = -1; dk <= 1; ++dk) {
        const int k = k0 + dk;
        float signal[3] = {};
        for (int dj = -1; dj <= 1; ++dj) {
          const int j = j0 + dj;
          const float* c = signalAt(j, k);
          const float share = Below(u - float(j), hSigma) - Below(u - float(j + 1), hSigma);
          const float dx = (u - float(j) - 0.5f) * mmX, dy = (v - float(k) - 0.5f) * mmY;
          float w = std::max(0.0f, 1.0f - (dx * dx + dy * dy) / glowRadius2);
          w *= w;
          for (int i = 0; i < 3; ++i) {
            signal[i] += c[i] * share;
            glow[i] += std::pow(c[i], kMonitorGamma) * w;
          }
          glowWeights += w;
        }
        float lit[3];
        for (int i = 0; i < 3; ++i) lit[i] = std::pow(Clamp01(signal[i]), kMonitorGamma);
        const float bright = 0.2126f * lit[0] + 0.7152f * lit[1] + 0.0722f * lit[2];
        const float sigma = (kSpotFwhmDimMm + (kSpotFwhmBrightMm - kSpotFwhmDimMm) * bright) / kFwhmPerSigma / mmY;
        const float centre = float(k) + 0.5f;
        const float top = v - 0.5f * spanY, bottom = v + 0.5f * spanY;
        const float beam = (Below(bottom - centre, sigma) - Below(top - centre, sigma)) / spanY;
        const float fill = std::max(0.0f, std::min(bottom, float(k + 1)) - std::max(top, float(k))) / spanY;
        const float profile = fill + (beam - fill) * scan;
        for (int i = 0; i < 3; ++i) light[i] += lit[i] * profile;
      }
      float mask[3] = {1, 1, 1};
      if (masked) {
        const int own = (x % pitch) * 3 / pitch;
        for (int i = 0; i < 3; ++i) mask[i] = (i == own ? kMaskStripe : kMaskDim) / maskMean;
      }
      const float dim = 1.0f - kVignette * (px * px + py * py) * 0.5f;
      uint32_t pixel = 0xFF000000u;
      for (int i = 0; i < 3; ++i) {
        const float shown = ((1.0f - kGlowShare) * light[i] * mask[i] + kGlowShare * glow[i] / glowWeights) * dim;
        const float value = std::pow(Clamp01(shown), 1.0f / kDisplayGamma);
        pixel |= uint32_t(std::lround(value * 255.0f)) << (16 - 8 * i);
      }
      row[x] = pixel;
    }
  }
}

void RenderCrt(TCrtRenderer* pRenderer, const uint8_t* pPixels, int picWidth, int picHeight,
               const uint8_t (*pDac)[3], uint32_t* pOut, int outPitch, int rectX, int rectY, int rectW,
               int rectH) {
  PrepareCrt(pRenderer, pPixels, picWidth, picHeight, pDac);
  RenderCrtRows(*pRenderer, pOut, outPitch, rectX, rectY, rectW, rectH, 0, rectH);
}
