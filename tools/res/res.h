// vgaspin-res: making vgaspin's object file and pictures from common 3D formats and PNG.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "math3d/math3d.h"

// A point in double precision, for the work before the object file's three decimals.
struct RPoint3d {
  double x, y, z;
};

// Triangles over shared vertices: indices holds three vertex numbers per face.
struct TResMesh {
  std::vector<RPoint3d> vertices;
  std::vector<uint32_t> indices;
  size_t Faces() const { return indices.size() / 3; }
};

// The loader's limits: every object array must fit one 64 KB block.
inline constexpr int kResMaxFaces = 5461;
inline constexpr int kResMaxVertices = 5461;

// What the page shows of the object: rows 80 to 318 are cleared before every frame, and all
// 320 columns. The object's origin projects to (160, 200).
inline constexpr int kBandTop = 80;
inline constexpr int kBandBottom = 318;
inline constexpr int kPageWidth = 320;
inline constexpr int kPageHeight = 400;
inline constexpr int kCentreRow = 200;
// Rows from the centre row to the first row outside the band below it (the narrower side).
inline constexpr double kBandReach = kBandBottom + 1 - kCentreRow;
// The share of kBandReach the bundled knot's bounding sphere reaches, measured on its file.
inline constexpr double kDefaultFill = 0.848;

// --- mesh_import.cpp ---
struct TImportReport {
  size_t nMeshes = 0, nFacesIn = 0, nVerticesIn = 0, nSkipped = 0;  // skipped: points and lines
};
// Which of the model's axes is up: +y with +z its front (most formats), or +z with -y its front.
enum class EUpAxis { Y, Z };
// The importer's bounds: a time that fits the largest honest inputs, and its address space.
struct TImportLimits {
  int nSeconds = 30;
  int nMemoryMb = 8192;
};
// Every mesh of the scene with its node's transform, triangulated, its up shown up and its front
// toward the viewer. The file must be a regular one; assimp reads it in a child process within
// the limits, so that a file that crashes it, hangs it or exhausts it costs one message. Every
// face's corners name vertices of its mesh and every vertex is a finite point. False with the
// reason in *pError ("the importer crashed (signal 6)", "face 3 names vertex 526, ...").
bool ImportMesh(const std::string& path, EUpAxis up, TResMesh* pMesh, TImportReport* pReport, std::string* pError,
                const TImportLimits& limits = {});
// The isolation on its own: work runs in a child process within the limits and its mesh comes
// back through a pipe, checked (indices in range, finite points). A crash, a hang or a limit
// reached gives its one-line reason.
// Every index names a vertex and every vertex is a finite point: false with the first that is not.
bool CheckMesh(const TResMesh& mesh, std::string* pError);
using TImportWork = std::function<bool(TResMesh* pMesh, TImportReport* pReport, std::string* pError)>;
bool ImportIsolated(const TImportWork& work, const TImportLimits& limits, TResMesh* pMesh, TImportReport* pReport,
                    std::string* pError);
// One vertex per position (corners of faces that only share a position, as most STL files
// have, become one vertex, within a millionth of the size of the bulk of the mesh); faces that
// repeat a vertex, have no area or repeat another face drop out (of faces on the same corners one
// stays, or, with cancelOpposites, faces of opposite windings cancel in pairs). Returns the
// vertex count after welding; *pDropped the faces dropped; *pFarOff (when given) the numbers,
// before welding, of the vertices far off the bulk, which weld with nothing.
size_t WeldVertices(TResMesh* pMesh, size_t* pDropped, bool cancelOpposites = false,
                    std::vector<size_t>* pFarOff = nullptr);
// Keeps only the vertices the faces use, in the order of their first use.
void DropUnusedVertices(TResMesh* pMesh);

// --- simplify.cpp ---
struct TSimplifyReport {
  bool bSimplified = false, bSloppy = false;
  double rError = 0;  // the simplifier's error, as a share of the mesh's extent
  size_t nFolds = 0;  // faces folded over against the surface they replace
};
// At most maxFaces faces and maxVertices vertices, the unused vertices dropped.
TSimplifyReport SimplifyMesh(TResMesh* pMesh, size_t maxFaces, size_t maxVertices);

// --- orient.cpp ---
struct TShapeReport {
  size_t nComponents = 0;
  size_t nOpenEdges = 0;       // edges of one face only
  size_t nMisturnedEdges = 0;  // edges two faces run the same way
  size_t nCrowdedEdges = 0;    // edges of more than two faces
  double rVolume = 0;          // signed: positive when (B - A) x (C - A) points outward
  bool Closed() const { return nOpenEdges == 0 && nMisturnedEdges == 0 && nCrowdedEdges == 0; }
};
struct TOrientReport {
  size_t nTurned = 0;  // faces whose winding changed
  size_t nComponents = 0;
};
// Makes neighbouring faces agree across their shared edges, then turns each connected piece so
// that its signed volume is positive; flip reverses every face after that.
TOrientReport OrientOutward(TResMesh* pMesh, bool flip);
TShapeReport AnalyseShape(const std::vector<RPoint3d>& vertices, const std::vector<uint32_t>& indices);

// --- fit.cpp ---
struct RSphere {
  RPoint3d centre;
  double radius;
};
// A small sphere holding every point (the smallest one, but for points in degenerate positions).
RSphere BoundingSphere(const std::vector<RPoint3d>& points);
// The radius whose sphere, centred at the origin and seen from the program's camera, reaches
// fill x kBandReach rows from the centre row.
double FitRadius(double fill);
// The share of kBandReach that a sphere of this radius reaches.
double SphereFill(double radius);
struct TBandExtent {
  int nTop = kPageHeight, nBottom = -1, nLeft = kPageWidth, nRight = -1;
  int nRotations = 0;
  bool Inside() const {
    return nTop >= kBandTop && nBottom <= kBandBottom && nLeft >= 0 && nRight < kPageWidth;
  }
  double Reach() const;  // the largest distance from the centre row, as a share of kBandReach
};
// Projects the points with the program's own projection and camera at a few thousand rotations
// spread over every orientation, and gives the rows and columns they reach.
TBandExtent MeasureBand(const std::vector<RVector3>& points);
// The points as the loader will read them back from the object file's three decimals.
std::vector<RVector3> AsWritten(const std::vector<RPoint3d>& points);
struct TFitReport {
  RSphere sphere;
  double rScale = 1;
  TBandExtent extent;
};
// Centres the mesh on its bounding sphere and scales it to fill, keeping it inside the band at
// every rotation measured.
TFitReport FitIntoBand(TResMesh* pMesh, double fill);

// --- write.cpp ---
// The object file exactly as the loader reads it, coordinates to three decimals.
bool WriteObjectFile(const std::string& path, const TResMesh& mesh, std::string* pError);
// A standard 8-bit PCX: version 5, run-length encoded, one plane, a grey palette at the end.
bool WritePcxFile(const std::string& path, int width, int height, const std::vector<uint8_t>& pixels,
                  std::string* pError);

// --- picture.cpp ---
struct TRgbaImage {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;  // four bytes a pixel, row after row
};
bool ReadPng(const std::string& path, TRgbaImage* pImage, std::string* pError);
struct TPictureOptions {
  int threshold = 127;   // brightness 0..255 above which a pixel is ink
  bool bInvert = false;  // ink where it would not be
  bool bPage = false;    // fit into the whole page rather than the band
  bool bEnlarge = false; // a small image made larger by whole pixels to fill the band (or page)
};
struct TPictureReport {
  int nLeft = 0, nTop = 0, nWidth = 0, nHeight = 0;  // where the picture lies on the page
  bool bAlpha = false;     // ink by transparency rather than brightness
  size_t nInk = 0, nInkOutsideBand = 0;
  int nBlockWidth = 0, nBlockHeight = 0;  // enlarged: the page pixels of each image pixel, else 0
};
// A 320 x 400 page: the image at 4:3 (each page pixel 5:3 as wide as tall), centred in the band
// (or the page), scaled down only when it does not fit; ink 255, the rest 0. With bEnlarge, an
// image that fits at least twice over is drawn with each of its pixels a block of page pixels,
// the largest that fits, its sides the nearest whole numbers to 3:5.
std::vector<uint8_t> MakePicture(const TRgbaImage& image, const TPictureOptions& options,
                                 TPictureReport* pReport);

// --- title.cpp ---
// The font a title is set in when none is given: DejaVu Sans Bold, as fontconfig finds it.
// False with the reason when fontconfig finds no DejaVu font.
bool FindTitleFont(std::string* pPath, std::string* pError);
// Up to three lines of UTF-8 text in the font at `size` pixels a line (0: the largest size that
// fits the band at 4:3, up to kTitleDefaultSize), centred line under line, white, the glyphs'
// coverage as opacity on a transparent ground. False with the reason on a font that cannot be
// read, text that is not UTF-8 or has nothing to draw.
inline constexpr int kTitleMaxLines = 3;
inline constexpr int kTitleDefaultSize = 72;
inline constexpr int kTitleMaxSize = 400;
struct TTitleReport {
  int nSize = 0;  // the size the lines were set at
  std::vector<uint32_t> missing;  // characters the font has no glyph for
};
bool RenderTitle(const std::vector<std::string>& lines, const std::string& fontPath, int size, TRgbaImage* pImage,
                 TTitleReport* pReport, std::string* pError);

// --- check.cpp ---
// What vgaspin would make of FOLDER's object.res, intro.res and exit.res, written to out.
// True when it would run them.
bool CheckFolder(const std::string& folder, FILE* out);
