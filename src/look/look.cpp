// The CRT look on the processor: the shader's steps (crt.glsl) one window pixel at a time, in
// single precision as the GPU takes them, so that the two agree within a level or two.
#include "look/look.h"

#include <algorithm>
#include <climits>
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

// Below(z, 1) tabulated from -kBelowRange to kBelowRange, for the beam's profile at every
// window pixel: linear between entries it is within 1e-6 of the formula.
constexpr int kBelowSteps = 4096;
constexpr float kBelowRange = 8.0f;
struct TBelowTable {
  float naValue[kBelowSteps + 2];
  TBelowTable() {
    for (int i = 0; i <= kBelowSteps + 1; ++i) naValue[i] = Below(-kBelowRange + 2 * kBelowRange * i / kBelowSteps, 1.0f);
  }
  float operator()(float z) const {
    const float at = (z + kBelowRange) * (kBelowSteps / (2 * kBelowRange));
    if (at <= 0) return 0.0f;
    if (at >= kBelowSteps) return 1.0f;
    const int i = int(at);
    return naValue[i] + (naValue[i + 1] - naValue[i]) * (at - float(i));
  }
};
// Made at the first picture drawn with the look, not by every process at its start.
const TBelowTable& BelowTable() {
  static const TBelowTable table;
  return table;
}

}  // namespace

void PrepareCrt(TCrtRenderer* pRenderer, const uint8_t* pPixels, int picWidth, int picHeight,
                const uint8_t (*pDac)[3]) {
  float levels[256][3], lights[256][3];
  for (int i = 0; i < 256; ++i) {
    for (int c = 0; c < 3; ++c) {
      levels[i][c] = float(WidenLevel(pDac[i][c])) / 255.0f;
      lights[i][c] = std::pow(levels[i][c], kMonitorGamma);
    }
  }
  pRenderer->nPicWidth = picWidth, pRenderer->nPicHeight = picHeight;
  const size_t count = size_t(picWidth) * picHeight;
  pRenderer->vSignal.resize(count * 3);
  pRenderer->vLight.resize(count * 3);
  for (size_t i = 0; i < count; ++i) {
    for (int c = 0; c < 3; ++c) {
      pRenderer->vSignal[i * 3 + c] = levels[pPixels[i]][c];
      pRenderer->vLight[i * 3 + c] = lights[pPixels[i]][c];
    }
  }
}

namespace {

// What the window's size makes of the monitor: the picture's pixels per window pixel, the
// millimetres of a picture pixel, the horizontal softening, how deep the scan lines are and
// whether the grille shows; worked out once a rendering.
struct TCrtSizes {
  float fw, fh, perPixelX, perPixelY, spanX, spanY, mmX, mmY, hSigma, scan, maskMean, glowRadius2;
  bool masked;
  int pitch;
  // The glow's fall with a distance d in millimetres.
  float Fall(float d) const {
    const float f = std::max(0.0f, 1.0f - d * d / glowRadius2);
    return f * f;
  }
};

TCrtSizes CrtSizes(int pw, int ph, int rectW, int rectH) {
  TCrtSizes z{};
  z.fw = float(pw), z.fh = float(ph);
  z.perPixelX = float(rectW) / z.fw, z.perPixelY = float(rectH) / z.fh;
  z.spanX = z.fw / float(rectW), z.spanY = z.fh / float(rectH);
  z.mmX = kPictureWidthMm / z.fw, z.mmY = kPictureHeightMm / z.fh;
  const float ampSigma = kAmplifierSigmaPerHz / kAmplifierBandwidthHz * z.fw / kActiveLineSeconds;
  const float spotSigma = kSpotFwhmDimMm / kFwhmPerSigma / z.mmX;
  z.hSigma = std::sqrt(ampSigma * ampSigma + spotSigma * spotSigma + z.spanX * z.spanX / 12.0f);
  z.scan = Clamp01((z.perPixelY - kScanFrom) / (kScanFull - kScanFrom));
  z.masked = z.perPixelX >= kMaskFrom;
  z.pitch = 3 * std::max(1, int(z.perPixelX / 4.0f));
  z.maskMean = (kMaskStripe + 2.0f * kMaskDim) / 3.0f;
  z.glowRadius2 = kGlowRadiusMm * kGlowRadiusMm;
  return z;
}

// One window pixel of the look, as the shader works it out: the way with the tube's curvature
// or its vignette, where rows and columns do not share their work.
uint32_t CrtPixel(const TCrtRenderer& renderer, int x, int y, int rectW, int rectH) {
  const int pw = renderer.nPicWidth, ph = renderer.nPicHeight;
  const TCrtSizes z = CrtSizes(pw, ph, rectW, rectH);
  const float fw = z.fw, fh = z.fh, spanY = z.spanY, mmX = z.mmX, mmY = z.mmY, hSigma = z.hSigma;
  const float scan = z.scan, maskMean = z.maskMean;
  const bool masked = z.masked;
  const int pitch = z.pitch;
  auto fall = [&z](float d) { return z.Fall(d); };
  auto signalAt = [&](int x, int y) {
    x = std::clamp(x, 0, pw - 1), y = std::clamp(y, 0, ph - 1);
    return renderer.vSignal.data() + (size_t(y) * pw + x) * 3;
  };
    float px = (float(x) + 0.5f) / float(rectW) * 2.0f - 1.0f;
    float py = (float(y) + 0.5f) / float(rectH) * 2.0f - 1.0f;
    const float bend = 1.0f + kCurvature * (px * px + py * py);
    px *= bend, py *= bend;
    if (std::fabs(px) > 1.0f || std::fabs(py) > 1.0f) {
      return 0xFF000000u;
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
        const float w = fall(dx) * fall(dy);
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
  return pixel;
}


}  // namespace

void RenderCrtRows(TCrtRenderer* pRenderer, uint32_t* pOut, int outPitch, int rectX, int rectY, int rectW,
                   int rectH, int rowFrom, int rowTo) {
  const TCrtRenderer& renderer = *pRenderer;
  const int pw = renderer.nPicWidth, ph = renderer.nPicHeight;
  const TCrtSizes z = CrtSizes(pw, ph, rectW, rectH);
  const float fw = z.fw, fh = z.fh, spanY = z.spanY, mmX = z.mmX, mmY = z.mmY, hSigma = z.hSigma;
  const float scan = z.scan, maskMean = z.maskMean;
  const bool masked = z.masked;
  const int pitch = z.pitch;
  auto fall = [&z](float d) { return z.Fall(d); };
  const TBelowTable& below = BelowTable();
  auto at = [&](int x, int y) {
    x = std::clamp(x, 0, pw - 1), y = std::clamp(y, 0, ph - 1);
    return (size_t(y) * pw + x) * 3;
  };
  // Each window column: where it falls across the picture, the pixels it takes and how much.
  // The curvature bends rows and columns together, so with it every pixel is worked out alone.
  const bool flat = kCurvature == 0.0f && kVignette == 0.0f && !renderer.bEveryPixel;
  std::vector<TCrtColumn>& columns = pRenderer->vColumns;
  columns.resize(size_t(rectW));
  for (int x = 0; x < rectW; ++x) {
    TCrtColumn& c = columns[size_t(x)];
    c.u = ((float(x) + 0.5f) / float(rectW) * 2.0f - 1.0f + 1.0f) * 0.5f * fw;
    c.j0 = int(std::floor(c.u));
    for (int dj = -1; dj <= 1; ++dj) {
      const int j = c.j0 + dj;
      c.naShare[dj + 1] = Below(c.u - float(j), hSigma) - Below(c.u - float(j + 1), hSigma);
      c.naGlow[dj + 1] = fall((c.u - float(j) - 0.5f) * mmX);
    }
  }
  // The light of each line's softened signal at every column, the beam's sigma there and the
  // glow's sum across: the same for every window row of the line.
  TCrtLine* cache = pRenderer->aLines;
  for (int i = 0; i < 3; ++i) cache[i].nLine = INT_MIN;  // a new picture, or a new size (-1 is a line)
  auto line = [&](int k) -> const TCrtLine& {
    TCrtLine& slot = cache[((k % 3) + 3) % 3];
    if (slot.nLine == k) return slot;
    slot.nLine = k;
    slot.vLit.resize(size_t(rectW) * 3), slot.vSigma.resize(size_t(rectW)), slot.vGlow.resize(size_t(rectW) * 3);
    for (int x = 0; x < rectW; ++x) {
      const TCrtColumn& c = columns[size_t(x)];
      float signal[3] = {}, glow[3] = {};
      for (int dj = -1; dj <= 1; ++dj) {
        const size_t i = at(c.j0 + dj, k);
        for (int ch = 0; ch < 3; ++ch) {
          signal[ch] += renderer.vSignal[i + ch] * c.naShare[dj + 1];
          glow[ch] += renderer.vLight[i + ch] * c.naGlow[dj + 1];
        }
      }
      float* lit = slot.vLit.data() + size_t(x) * 3;
      for (int ch = 0; ch < 3; ++ch) lit[ch] = std::pow(Clamp01(signal[ch]), kMonitorGamma);
      const float bright = 0.2126f * lit[0] + 0.7152f * lit[1] + 0.0722f * lit[2];
      slot.vSigma[size_t(x)] = (kSpotFwhmDimMm + (kSpotFwhmBrightMm - kSpotFwhmDimMm) * bright) / kFwhmPerSigma / mmY;
      for (int ch = 0; ch < 3; ++ch) slot.vGlow[size_t(x) * 3 + ch] = glow[ch];
    }
    return slot;
  };
  for (int y = rowFrom; y < rowTo; ++y) {
    uint32_t* row = pOut + size_t(rectY + y) * outPitch + rectX;
    if (!flat) {
      for (int x = 0; x < rectW; ++x) row[x] = CrtPixel(renderer, x, y, rectW, rectH);
      continue;
    }
    const float v = ((float(y) + 0.5f) / float(rectH) * 2.0f - 1.0f + 1.0f) * 0.5f * fh;
    const int k0 = int(std::floor(v));
    const float top = v - 0.5f * spanY, bottom = v + 0.5f * spanY;
    const TCrtLine* lines[3];
    float fill[3], glowDown[3], glowDownSum = 0;
    for (int dk = -1; dk <= 1; ++dk) {
      const int k = k0 + dk;
      lines[dk + 1] = &line(k);
      fill[dk + 1] = std::max(0.0f, std::min(bottom, float(k + 1)) - std::max(top, float(k))) / spanY;
      glowDown[dk + 1] = fall((v - float(k) - 0.5f) * mmY);
      glowDownSum += glowDown[dk + 1];
    }
    for (int x = 0; x < rectW; ++x) {
      const TCrtColumn& c = columns[size_t(x)];
      const float glowWeights = (c.naGlow[0] + c.naGlow[1] + c.naGlow[2]) * glowDownSum;
      float light[3] = {}, glow[3] = {};
      for (int dk = 0; dk < 3; ++dk) {
        const TCrtLine& l = *lines[dk];
        const float sigma = l.vSigma[size_t(x)];
        const float centre = float(k0 + dk - 1) + 0.5f;
        const float beam = (below((bottom - centre) / sigma) - below((top - centre) / sigma)) / spanY;
        const float profile = fill[dk] + (beam - fill[dk]) * scan;
        const float* lit = l.vLit.data() + size_t(x) * 3;
        const float* g = l.vGlow.data() + size_t(x) * 3;
        for (int ch = 0; ch < 3; ++ch) {
          light[ch] += lit[ch] * profile;
          glow[ch] += g[ch] * glowDown[dk];
        }
      }
      float mask[3] = {1, 1, 1};
      if (masked) {
        const int own = (x % pitch) * 3 / pitch;
        for (int ch = 0; ch < 3; ++ch) mask[ch] = (ch == own ? kMaskStripe : kMaskDim) / maskMean;
      }
      uint32_t pixel = 0xFF000000u;
      for (int ch = 0; ch < 3; ++ch) {
        const float shown = (1.0f - kGlowShare) * light[ch] * mask[ch] + kGlowShare * glow[ch] / glowWeights;
        pixel |= uint32_t(std::lround(std::pow(Clamp01(shown), 1.0f / kDisplayGamma) * 255.0f)) << (16 - 8 * ch);
      }
      row[x] = pixel;
    }
  }
}

void RenderCrt(TCrtRenderer* pRenderer, const uint8_t* pPixels, int picWidth, int picHeight,
               const uint8_t (*pDac)[3], uint32_t* pOut, int outPitch, int rectX, int rectY, int rectW,
               int rectH) {
  PrepareCrt(pRenderer, pPixels, picWidth, picHeight, pDac);
  RenderCrtRows(pRenderer, pOut, outPitch, rectX, rectY, rectW, rectH, 0, rectH);
}

void RenderCrtYCbCr(TCrtRenderer* pRenderer, const TShownPicture& picture, uint32_t* pOut, int width, int height) {
  RenderCrt(pRenderer, picture.pPixels, picture.nWidth, picture.nRows, picture.pDac, pOut, width, 0, 0, width, height);
  for (size_t i = 0; i < size_t(width) * height; ++i) {
    const float r = float((pOut[i] >> 16) & 0xFF), g = float((pOut[i] >> 8) & 0xFF), b = float(pOut[i] & 0xFF);
    const float luma = 0.2126f * r + 0.7152f * g + 0.0722f * b;
    const auto byte = [](float v) { return uint32_t(std::lround(v < 0 ? 0 : v > 255 ? 255 : v)); };
    pOut[i] = byte(16 + luma * 219 / 255) | byte(128 + (b - luma) / 1.8556f * 224 / 255) << 8 |
              byte(128 + (r - luma) / 1.5748f * 224 / 255) << 16;
  }
}
