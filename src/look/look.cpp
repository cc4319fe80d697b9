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

// A window column at u across the picture (in pixels): the three pixels around it, each one's
// share of the softened signal and its weight in the glow across.
TCrtColumn CrtColumn(const TCrtSizes& z, float u) {
  TCrtColumn c;
  c.u = u;
  c.j0 = int(std::floor(u));
  for (int dj = -1; dj <= 1; ++dj) {
    const int j = c.j0 + dj;
    c.naShare[dj + 1] = Below(u - float(j), z.hSigma) - Below(u - float(j + 1), z.hSigma);
    c.naGlow[dj + 1] = z.Fall((u - float(j) - 0.5f) * z.mmX);
  }
  return c;
}

// A window row at v down the picture (in lines): the span it covers, the three lines around it,
// each one's plain overlap with the span and its weight in the glow down.
struct TCrtRow {
  float top, bottom;
  int k0;
  float naFill[3], naGlow[3];
};

TCrtRow CrtRow(const TCrtSizes& z, float v) {
  TCrtRow row;
  row.k0 = int(std::floor(v));
  row.top = v - 0.5f * z.spanY, row.bottom = v + 0.5f * z.spanY;
  for (int dk = -1; dk <= 1; ++dk) {
    const int k = row.k0 + dk;
    row.naFill[dk + 1] = std::max(0.0f, std::min(row.bottom, float(k + 1)) - std::max(row.top, float(k))) / z.spanY;
    row.naGlow[dk + 1] = z.Fall((v - float(k) - 0.5f) * z.mmY);
  }
  return row;
}

// The light (into pLit) of a line's softened signal at a column, and the beam's sigma there in
// lines: a bright spot is wider than a dim one.
float LineLight(const TCrtSizes& z, const float signal[3], float* pLit) {
  for (int i = 0; i < 3; ++i) pLit[i] = std::pow(Clamp01(signal[i]), kMonitorGamma);
  const float bright = 0.2126f * pLit[0] + 0.7152f * pLit[1] + 0.0722f * pLit[2];
  return (kSpotFwhmDimMm + (kSpotFwhmBrightMm - kSpotFwhmDimMm) * bright) / kFwhmPerSigma / z.mmY;
}

// The share of the row's line dk (0 to 2, from the one above) that the row shows: the beam's
// Gaussian profile over the row's span, where the scan lines show, else the line's overlap.
// below(d, sigma) is Below, worked out or from its table.
template <typename FBelow>
float BeamProfile(const TCrtSizes& z, const TCrtRow& row, int dk, float sigma, FBelow below) {
  const float centre = float(row.k0 + dk - 1) + 0.5f;
  const float beam = (below(row.bottom - centre, sigma) - below(row.top - centre, sigma)) / z.spanY;
  return row.naFill[dk] + (beam - row.naFill[dk]) * z.scan;
}

// The window pixel at column x of the light, the glow and its weights, through the grille and
// dimmed by the vignette's dim.
uint32_t ShownPixel(const TCrtSizes& z, int x, const float light[3], const float glow[3], float glowWeights,
                    float dim) {
  float mask[3] = {1, 1, 1};
  if (z.masked) {
    const int own = (x % z.pitch) * 3 / z.pitch;
    for (int i = 0; i < 3; ++i) mask[i] = (i == own ? kMaskStripe : kMaskDim) / z.maskMean;
  }
  uint32_t pixel = 0xFF000000u;
  for (int i = 0; i < 3; ++i) {
    const float shown = ((1.0f - kGlowShare) * light[i] * mask[i] + kGlowShare * glow[i] / glowWeights) * dim;
    pixel |= uint32_t(std::lround(std::pow(Clamp01(shown), 1.0f / kDisplayGamma) * 255.0f)) << (16 - 8 * i);
  }
  return pixel;
}

// One window pixel of the look, as the shader works it out: the way with the tube's curvature
// or its vignette, where rows and columns do not share their work.
uint32_t CrtPixel(const TCrtRenderer& renderer, const TCrtSizes& z, int x, int y, int rectW, int rectH) {
  const int pw = renderer.nPicWidth, ph = renderer.nPicHeight;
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
  const TCrtColumn column = CrtColumn(z, (px + 1.0f) * 0.5f * z.fw);
  const TCrtRow row = CrtRow(z, (py + 1.0f) * 0.5f * z.fh);
  float light[3] = {}, glow[3] = {};
  float glowWeights = 0;
  for (int dk = 0; dk < 3; ++dk) {
    float signal[3] = {};
    for (int dj = 0; dj < 3; ++dj) {
      const float* c = signalAt(column.j0 + dj - 1, row.k0 + dk - 1);
      const float w = column.naGlow[dj] * row.naGlow[dk];
      for (int i = 0; i < 3; ++i) {
        signal[i] += c[i] * column.naShare[dj];
        glow[i] += std::pow(c[i], kMonitorGamma) * w;
      }
      glowWeights += w;
    }
    float lit[3];
    const float profile = BeamProfile(z, row, dk, LineLight(z, signal, lit), Below);
    for (int i = 0; i < 3; ++i) light[i] += lit[i] * profile;
  }
  return ShownPixel(z, x, light, glow, glowWeights, 1.0f - kVignette * (px * px + py * py) * 0.5f);
}

}  // namespace

void RenderCrtRows(TCrtRenderer* pRenderer, uint32_t* pOut, int outPitch, int rectX, int rectY, int rectW,
                   int rectH, int rowFrom, int rowTo) {
  const TCrtRenderer& renderer = *pRenderer;
  const int pw = renderer.nPicWidth, ph = renderer.nPicHeight;
  const TCrtSizes z = CrtSizes(pw, ph, rectW, rectH);
  const TBelowTable& table = BelowTable();
  auto below = [&table](float d, float sigma) { return table(d / sigma); };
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
    columns[size_t(x)] = CrtColumn(z, ((float(x) + 0.5f) / float(rectW) * 2.0f - 1.0f + 1.0f) * 0.5f * z.fw);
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
      slot.vSigma[size_t(x)] = LineLight(z, signal, slot.vLit.data() + size_t(x) * 3);
      for (int ch = 0; ch < 3; ++ch) slot.vGlow[size_t(x) * 3 + ch] = glow[ch];
    }
    return slot;
  };
  for (int y = rowFrom; y < rowTo; ++y) {
    uint32_t* pixels = pOut + size_t(rectY + y) * outPitch + rectX;
    if (!flat) {
      for (int x = 0; x < rectW; ++x) pixels[x] = CrtPixel(renderer, z, x, y, rectW, rectH);
      continue;
    }
    const TCrtRow row = CrtRow(z, ((float(y) + 0.5f) / float(rectH) * 2.0f - 1.0f + 1.0f) * 0.5f * z.fh);
    const TCrtLine* lines[3];
    for (int dk = 0; dk < 3; ++dk) lines[dk] = &line(row.k0 + dk - 1);
    const float glowDownSum = row.naGlow[0] + row.naGlow[1] + row.naGlow[2];
    for (int x = 0; x < rectW; ++x) {
      const TCrtColumn& c = columns[size_t(x)];
      const float glowWeights = (c.naGlow[0] + c.naGlow[1] + c.naGlow[2]) * glowDownSum;
      float light[3] = {}, glow[3] = {};
      for (int dk = 0; dk < 3; ++dk) {
        const TCrtLine& l = *lines[dk];
        const float profile = BeamProfile(z, row, dk, l.vSigma[size_t(x)], below);
        const float* lit = l.vLit.data() + size_t(x) * 3;
        const float* g = l.vGlow.data() + size_t(x) * 3;
        for (int ch = 0; ch < 3; ++ch) {
          light[ch] += lit[ch] * profile;
          glow[ch] += g[ch] * row.naGlow[dk];
        }
      }
      pixels[x] = ShownPixel(z, x, light, glow, glowWeights, 1.0f);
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
