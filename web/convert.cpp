// The converter's steps for the page, from the same sources as vgaspin-res: the check of a
// folder's files, pictures placed from RGBA images (the page decodes PNG and JPEG itself), and
// models made into the object file from the meshes three.js reads (weld, simplification,
// orientation, fit). The simplifiers are meshoptimizer's own WebAssembly build, which the page
// hands in as Module.simplifier.
// Each call works in the module's own file system and answers with a report the page shows.
#include <emscripten/emscripten.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "res/res.h"

namespace {

std::string gsReport;  // what the last call has to say; valid until the next call

// The model being gathered from ConvertMeshAdd's meshes, and what was read.
TResMesh gMesh;
TImportReport gImported;

// meshoptimizer's simplifiers in the page: the arrays are copied out of this module's memory,
// simplified by the library's module, and the result copied back.
EM_JS(size_t, PageSimplify, (int sloppy, uint32_t* destination, const uint32_t* indices, size_t indexCount,
                             const float* positions, size_t vertexCount, size_t targetIndexCount, float targetError,
                             float* pError), {
  const simplifier = Module['simplifier'];
  const source = HEAPU32.slice(indices >> 2, (indices >> 2) + indexCount);
  const points = HEAPF32.slice(positions >> 2, (positions >> 2) + 3 * vertexCount);
  const result = sloppy ? simplifier.simplifySloppy(source, points, 3, null, targetIndexCount, targetError)
                        : simplifier.simplify(source, points, 3, targetIndexCount, targetError, []);
  HEAPU32.set(result[0], destination >> 2);
  HEAPF32[pError >> 2] = result[1];
  return result[0].length;
});

TSimplifyCall PageSimplifier(int sloppy) {
  return [sloppy](uint32_t* destination, const uint32_t* indices, size_t indexCount, const float* positions,
                  size_t vertexCount, size_t targetIndexCount, float targetError, float* pError) {
    return PageSimplify(sloppy, destination, indices, indexCount, positions, vertexCount, targetIndexCount,
                        targetError, pError);
  };
}

std::string Figure(const char* format, double value) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

extern "C" {

// What vgaspin would make of the folder's object.res, intro.res and exit.res: 1 when it would
// run them. The report (the check's text) is ConvertReport's.
EMSCRIPTEN_KEEPALIVE int ConvertCheck(const char* folder) {
  char* text = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  if (!out) {
    gsReport = "no memory for the report";
    return 0;
  }
  const bool runs = CheckFolder(folder, out);
  std::fclose(out);
  gsReport.assign(text, size);
  std::free(text);
  return runs ? 1 : 0;
}

// A width x height RGBA image (4 bytes a pixel) placed as vgaspin-res picture places it and
// written to outPath as the PCX picture: 1 when written. The report is a line that says where
// it lies, or why nothing was written; warnings follow it on lines of their own.
EMSCRIPTEN_KEEPALIVE int ConvertPicture(const uint8_t* rgba, int width, int height, int threshold, int invert, int page,
                                        int enlarge, const char* outPath) {
  // Emscripten starts with a umask of 0777, so a written file would be unreadable to the page.
  umask(022);
  TRgbaImage image;
  image.width = width;
  image.height = height;
  image.rgba.assign(rgba, rgba + size_t(width) * size_t(height) * 4);
  TPictureOptions options;
  options.threshold = threshold;
  options.bInvert = invert != 0;
  options.bPage = page != 0;
  options.bEnlarge = enlarge != 0;
  TPictureReport report;
  const std::vector<uint8_t> pixels = MakePicture(image, options, &report);
  gsReport = "placed: " + std::to_string(report.nWidth) + "x" + std::to_string(report.nHeight) + " at column " +
             std::to_string(report.nLeft) + ", row " + std::to_string(report.nTop) + "; figure " +
             std::to_string(report.nInk) + " pixels";
  if (report.nInk == 0) gsReport += "\nwarning: the figure is empty";
  if (report.nInkOutsideBand)
    gsReport += "\nwarning: " + std::to_string(report.nInkOutsideBand) +
                " pixels of the figure lie outside rows 80 to 318, which the frames never clear";
  std::string error;
  if (!WritePcxFile(outPath, kPageWidth, kPageHeight, pixels, &error)) {
    gsReport = std::string(outPath) + ": " + error;
    return 0;
  }
  return 1;
}

// A new model: the meshes ConvertMeshAdd gives are gathered into one.
EMSCRIPTEN_KEEPALIVE void ConvertMeshBegin() {
  gMesh = TResMesh{};
  gImported = TImportReport{};
}

// One mesh of the model: vertexCount points (three floats each) in the mesh's own frame, its
// triangles' corners (indexCount of them; 0 with indices null: the points three by three), and
// the node's transform to the scene (16 numbers, column after column, as three.js keeps them).
// The transform and the change of axes are those vgaspin-res mesh applies (up: 0 for +y, 1 for
// +z). 0 with the reason in the report for a corner naming no point or a point not finite.
EMSCRIPTEN_KEEPALIVE int ConvertMeshAdd(const float* positions, size_t vertexCount, const uint32_t* indices,
                                        size_t indexCount, const double* matrix, int up) {
  // assimp keeps a node's transform in floats, and the tool computes each point from them in
  // double precision: the same here.
  double t[16];
  for (int i = 0; i < 16; ++i) t[i] = double(float(matrix[i]));
  auto at = [&](int row, int column) { return t[4 * column + row]; };
  const double determinant =
      at(0, 0) * (at(1, 1) * at(2, 2) - at(1, 2) * at(2, 1)) - at(0, 1) * (at(1, 0) * at(2, 2) - at(1, 2) * at(2, 0)) +
      at(0, 2) * (at(1, 0) * at(2, 1) - at(1, 1) * at(2, 0));
  const uint32_t first = uint32_t(gMesh.vertices.size());
  for (size_t i = 0; i < vertexCount; ++i) {
    const double vx = positions[3 * i], vy = positions[3 * i + 1], vz = positions[3 * i + 2];
    const double x = at(0, 0) * vx + at(0, 1) * vy + at(0, 2) * vz + at(0, 3);
    const double y = at(1, 0) * vx + at(1, 1) * vy + at(1, 2) * vz + at(1, 3);
    const double z = at(2, 0) * vx + at(2, 1) * vy + at(2, 2) * vz + at(2, 3);
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) {
      gsReport = "vertex " + std::to_string(first + i) + " is not a finite point";
      return 0;
    }
    // vgaspin's axes, as vgaspin-res mesh turns them (the model's up shown up, its front to the
    // viewer, not mirrored).
    gMesh.vertices.push_back(up ? RPoint3d{-y, -x, z} : RPoint3d{z, -x, y});
  }
  // The change of axes is a reflection: with a transform that does not mirror, every face's
  // corners are reversed so that the face keeps the side the file gives it.
  const bool reverse = determinant > 0;
  const size_t corners = indices ? indexCount : vertexCount - vertexCount % 3;
  for (size_t i = 0; i + 3 <= corners; i += 3) {
    uint32_t c[3];
    for (int k = 0; k < 3; ++k) {
      c[k] = indices ? indices[i + k] : uint32_t(i + k);
      if (c[k] >= vertexCount) {
        gsReport = "face " + std::to_string(gImported.nFacesIn) + " names vertex " + std::to_string(c[k]) +
                   ", but its mesh has " + std::to_string(vertexCount) + " vertices";
        return 0;
      }
    }
    ++gImported.nFacesIn;
    gMesh.indices.insert(gMesh.indices.end(), {first + c[0], first + (reverse ? c[2] : c[1]), first + (reverse ? c[1] : c[2])});
  }
  ++gImported.nMeshes;
  gImported.nVerticesIn += vertexCount;
  return 1;
}

// The gathered model welded, brought within the loader's limits, turned outward (flip: inward)
// and fitted to the band as vgaspin-res mesh does by default, written to outPath as the object
// file: 1 when written. The report has vgaspin-res mesh's lines, or the reason.
EMSCRIPTEN_KEEPALIVE int ConvertMeshFinish(int flip, const char* outPath) {
  umask(022);
  TResMesh mesh = std::move(gMesh);
  gMesh = TResMesh{};
  if (mesh.indices.empty()) {
    gsReport = "the file has no faces";
    return 0;
  }
  gsReport = "read: " + std::to_string(gImported.nMeshes) + (gImported.nMeshes == 1 ? " mesh, " : " meshes, ") +
             std::to_string(gImported.nFacesIn) + " faces, " + std::to_string(gImported.nVerticesIn) + " vertices";
  size_t dropped = 0;
  const size_t welded = WeldVertices(&mesh, &dropped);
  gsReport += "\nwelded: " + std::to_string(welded) + " vertices";
  if (dropped) gsReport += "; " + std::to_string(dropped) + " faces dropped (no area, or covering another)";
  if (mesh.Faces() == 0) {
    gsReport = "no face with an area";
    return 0;
  }
  const size_t facesBefore = mesh.Faces(), verticesBefore = mesh.vertices.size();
  const TSimplifier simplifier{PageSimplifier(0), PageSimplifier(1)};
  const TSimplifyReport simplified = SimplifyMesh(&mesh, kResMaxFaces, kResMaxVertices, simplifier);
  if (simplified.bSimplified) {
    gsReport += std::string("\nsimplified") + (simplified.bSloppy ? " (sloppy)" : "") + ": " +
                std::to_string(facesBefore) + " faces, " + std::to_string(verticesBefore) + " vertices to " +
                std::to_string(mesh.Faces()) + " faces, " + std::to_string(mesh.vertices.size()) + " vertices (error " +
                Figure("%.3g", 100 * simplified.rError) + "% of its size)";
  }
  const TOrientReport oriented = OrientOutward(&mesh, flip != 0);
  const TShapeReport shape = AnalyseShape(mesh.vertices, mesh.indices);
  gsReport += "\noriented: " + std::to_string(oriented.nTurned) + " faces turned, " +
              std::to_string(oriented.nComponents) + (oriented.nComponents == 1 ? " piece, " : " pieces, ") +
              (shape.Closed() ? "closed, " : "not closed, ") + (shape.rVolume > 0 ? "outward" : "inward");
  const TFitReport fit = FitIntoBand(&mesh, kDefaultFill);
  gsReport += "\nfitted: rows " + std::to_string(fit.extent.nTop) + " to " + std::to_string(fit.extent.nBottom) +
              ", columns " + std::to_string(fit.extent.nLeft) + " to " + std::to_string(fit.extent.nRight) + " (" +
              Figure("%.3f", fit.extent.Reach()) + " of the band)";
  if (!fit.extent.Inside()) {
    gsReport = "cannot keep the object inside the band";
    return 0;
  }
  std::string error;
  if (!WriteObjectFile(outPath, mesh, &error)) {
    gsReport = std::string(outPath) + ": " + error;
    return 0;
  }
  gsReport += "\nmade: " + std::to_string(mesh.vertices.size()) + " vertices, " + std::to_string(mesh.Faces()) + " faces";
  return 1;
}

EMSCRIPTEN_KEEPALIVE const char* ConvertReport() { return gsReport.c_str(); }

}  // extern "C"
