// The CRT look, one window pixel at a time; the processor's rendering (look.cpp) follows the
// same steps. Preceded by the version line and crt_params.h.
uniform sampler2D uPicture;  // the picture's signal: the DAC's levels widened to 0..1
uniform vec2 uPicSize;       // its pixels and lines
uniform vec4 uRect;          // where it lies in the output, x and y from the top left, w and h
uniform float uOutHeight;    // the output's height, to count rows from the top
out vec4 oColour;

// The error function to 1e-4 (Winitzki's approximation): the same in both renderings.
float Erf(float x) {
  float x2 = x * x;
  float a = 0.147 * x2;
  return sign(x) * sqrt(1.0 - exp(-x2 * (1.27324 + a) / (1.0 + a)));
}
// The share of a Gaussian of the given sigma, centred at 0, that lies left of x.
float Below(float x, float sigma) { return 0.5 + 0.5 * Erf(x / (sigma * 1.41421)); }

vec3 Signal(int x, int y) {
  ivec2 size = ivec2(uPicSize);
  return texelFetch(uPicture, ivec2(clamp(x, 0, size.x - 1), clamp(y, 0, size.y - 1)), 0).rgb;
}

void main() {
  vec2 at = vec2(gl_FragCoord.x - 0.5 - uRect.x, uOutHeight - gl_FragCoord.y - 0.5 - uRect.y);
  vec2 perPixel = uRect.zw / uPicSize;  // window pixels per picture pixel, per line
  // Where the window pixel's centre falls on the tube, -1..1 across; the curvature bends it.
  vec2 p = (at + 0.5) / uRect.zw * 2.0 - 1.0;
  p *= 1.0 + kCurvature * dot(p, p);
  if (abs(p.x) > 1.0 || abs(p.y) > 1.0) {
    oColour = vec4(0.0, 0.0, 0.0, 1.0);
    return;
  }
  vec2 uv = (p + 1.0) * 0.5 * uPicSize;  // in picture pixels and lines
  vec2 span = uPicSize / uRect.zw;       // one window pixel, in the same units
  vec2 mmPer = vec2(kPictureWidthMm, kPictureHeightMm) / uPicSize;
  // The amplifier's sigma and the dim spot's across, with the window pixel's own width.
  float ampSigma = kAmplifierSigmaPerHz / kAmplifierBandwidthHz * uPicSize.x / kActiveLineSeconds;
  float spotSigma = kSpotFwhmDimMm / kFwhmPerSigma / mmPer.x;
  float hSigma = sqrt(ampSigma * ampSigma + spotSigma * spotSigma + span.x * span.x / 12.0);
  float scan = clamp((perPixel.y - kScanFrom) / (kScanFull - kScanFrom), 0.0, 1.0);
  int j0 = int(floor(uv.x)), k0 = int(floor(uv.y));
  vec3 light = vec3(0.0), glow = vec3(0.0);
  float glowWeights = 0.0;
  for (int dk = -1; dk <= 1; ++dk) {
    int k = k0 + dk;
    // The line's signal where the beam is, softened across, then its light.
    vec3 signal = vec3(0.0);
    for (int dj = -1; dj <= 1; ++dj) {
      int j = j0 + dj;
      vec3 c = Signal(j, k);
      signal += c * (Below(uv.x - float(j), hSigma) - Below(uv.x - float(j + 1), hSigma));
      vec3 lit = pow(c, vec3(kMonitorGamma));
      vec2 d = (uv - vec2(float(j), float(k)) - 0.5) * mmPer;
      vec2 fall = max(vec2(0.0), 1.0 - d * d / (kGlowRadiusMm * kGlowRadiusMm));
      float w = fall.x * fall.x * fall.y * fall.y;
      glow += lit * w;
      glowWeights += w;
    }
    vec3 lit = pow(clamp(signal, 0.0, 1.0), vec3(kMonitorGamma));
    // The beam across the line: wider the brighter, its light over the window pixel's height.
    float bright = dot(lit, vec3(0.2126, 0.7152, 0.0722));
    float sigma = mix(kSpotFwhmDimMm, kSpotFwhmBrightMm, bright) / kFwhmPerSigma / mmPer.y;
    float centre = float(k) + 0.5;
    float top = uv.y - 0.5 * span.y, bottom = uv.y + 0.5 * span.y;
    float beam = (Below(bottom - centre, sigma) - Below(top - centre, sigma)) / span.y;
    float fill = max(0.0, min(bottom, float(k + 1)) - max(top, float(k))) / span.y;
    light += lit * mix(fill, beam, scan);
  }
  glow /= glowWeights;
  // The grille's stripes, by window column, scaled so that they keep the light on average.
  vec3 mask = vec3(1.0);
  if (perPixel.x >= kMaskFrom) {
    // In whole numbers: a float's mod may land a hair short of a stripe's edge.
    int pitch = 3 * max(1, int(perPixel.x / 4.0));
    int stripe = (int(at.x) % pitch) * 3 / pitch;
    mask = vec3(kMaskDim);
    if (stripe == 0) mask.r = kMaskStripe;
    else if (stripe == 1) mask.g = kMaskStripe;
    else mask.b = kMaskStripe;
    mask /= (kMaskStripe + 2.0 * kMaskDim) / 3.0;
  }
  vec3 shown = (1.0 - kGlowShare) * light * mask + kGlowShare * glow;
  shown *= 1.0 - kVignette * dot(p, p) * 0.5;
  oColour = vec4(pow(clamp(shown, 0.0, 1.0), vec3(1.0 / kDisplayGamma)), 1.0);
}
