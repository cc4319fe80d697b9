// The CRT look's constants: a 14-inch VGA monitor at 31.5 kHz and 70 Hz. This file is read by
// C++ (the processor's rendering) and, as it stands, by GLSL (the window's and the page's
// shader): only "const float" lines with decimal points, which both languages take alike.
#ifndef VGASPIN_LOOK_CRT_PARAMS_H
#define VGASPIN_LOOK_CRT_PARAMS_H

// The signal: 640 dots of a line's active part at 25.175 MHz; a 320-wide picture sends each
// pixel for two dots, 12.6 MHz.
const float kActiveLineSeconds = 640.0 / 25175000.0;
// The video amplifier's -3 dB bandwidth, a budget monitor's: a Gaussian response whose sigma in
// seconds is sqrt(ln 2) / (2 pi f).
const float kAmplifierBandwidthHz = 25000000.0;
const float kAmplifierSigmaPerHz = 0.13251;
// The tube's picture, set up to fill a 14-inch screen's visible area, in millimetres.
const float kPictureWidthMm = 240.0;
const float kPictureHeightMm = 180.0;
// The beam's spot, full width at half maximum: a dim beam is fine, a bright one spreads.
const float kSpotFwhmDimMm = 0.22;
const float kSpotFwhmBrightMm = 0.36;
const float kFwhmPerSigma = 2.35482;
// Scan lines show from kScanFrom window pixels per picture line, fully from kScanFull; below
// the first each line fills its span (the dark gap would be less than a window pixel).
const float kScanFrom = 2.0;
const float kScanFull = 3.0;
// The aperture grille: stripes of red, green and blue, three window pixels a triad (a multiple
// where the window has four or more pixels per picture pixel), shown from kMaskFrom window
// pixels per picture pixel. A stripe passes its own colour and kMaskDim of the others.
const float kMaskFrom = 2.0;
const float kMaskStripe = 1.0;
const float kMaskDim = 0.6;
// The gun's transfer from signal to light, and the display's from light to its own values.
const float kMonitorGamma = 2.5;
const float kDisplayGamma = 2.2;
// Light scattered in the glass around each spot: its share of the picture, and how far it
// reaches across and down, falling smoothly to nothing (within the pixels either side that are
// looked at, so that it stays smooth across pixel edges).
const float kGlowShare = 0.12;
const float kGlowRadiusMm = 0.65;
// The tube's curvature and the corners' darkening: off, as a flat modern picture shows.
const float kCurvature = 0.0;
const float kVignette = 0.0;

#endif
