// Test inputs for vgaspin-res made in the tests (models in several formats, PNG images) and a
// way to run the tool on them.
#pragma once

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../support/program.h"

namespace res_test {

struct RPoint {
  double x, y, z;
};
// A model as a file would hold it: corners shared, each face (B - A) x (C - A) outward.
struct TModel {
  std::vector<RPoint> vertices;
  std::vector<std::vector<int>> faces;  // three or more corners
};

// A cube of side 2 about the origin, in quads.
inline TModel Cube() {
  TModel m;
  for (int i = 0; i < 8; ++i) m.vertices.push_back({i & 1 ? 1.0 : -1.0, i & 2 ? 1.0 : -1.0, i & 4 ? 1.0 : -1.0});
  m.faces = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  return m;
}

// A sphere of radius r: a vertex at each pole and rings - 1 rings of `segments` between them;
// 2 segments (rings - 1) triangles.
inline TModel Sphere(int rings, int segments, double r = 10.0) {
  const double pi = 3.141592653589793;
  TModel m;
  m.vertices.push_back({0, 0, r});
  for (int i = 1; i < rings; ++i) {
    for (int j = 0; j < segments; ++j) {
      const double t = pi * i / rings, p = 2 * pi * j / segments;
      m.vertices.push_back({r * std::sin(t) * std::cos(p), r * std::sin(t) * std::sin(p), r * std::cos(t)});
    }
  }
  m.vertices.push_back({0, 0, -r});
  const int south = int(m.vertices.size()) - 1;
  auto at = [&](int ring, int j) { return 1 + (ring - 1) * segments + (j % segments); };
  for (int j = 0; j < segments; ++j) {
    m.faces.push_back({0, at(1, j), at(1, j + 1)});
    for (int i = 1; i + 1 < rings; ++i) {
      m.faces.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
      m.faces.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    }
    m.faces.push_back({at(rings - 1, j), south, at(rings - 1, j + 1)});
  }
  return m;
}

// Every third face turned inside out.
inline TModel MixedWinding(TModel m) {
  for (size_t f = 0; f < m.faces.size(); f += 3) std::reverse(m.faces[f].begin(), m.faces[f].end());
  return m;
}

inline std::string Obj(const TModel& m) {
  std::ostringstream out;
  out.precision(17);
  for (const RPoint& v : m.vertices) out << "v " << v.x << " " << v.y << " " << v.z << "\n";
  for (const auto& f : m.faces) {
    out << "f";
    for (int i : f) out << " " << i + 1;
    out << "\n";
  }
  return out.str();
}

inline void PutFloat(std::string* out, float v) { out->append(reinterpret_cast<const char*>(&v), 4); }

// Binary STL as most tools write it: every facet with its own normal and three corners of its own.
inline std::string BinaryStl(const TModel& m) {
  std::string out(80, ' ');
  const uint32_t count = uint32_t(m.faces.size());
  out.append(reinterpret_cast<const char*>(&count), 4);
  for (const auto& f : m.faces) {
    const RPoint &a = m.vertices[size_t(f[0])], &b = m.vertices[size_t(f[1])], &c = m.vertices[size_t(f[2])];
    const RPoint u = {b.x - a.x, b.y - a.y, b.z - a.z}, v = {c.x - a.x, c.y - a.y, c.z - a.z};
    const RPoint n = {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    const double length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    for (double x : {n.x / length, n.y / length, n.z / length}) PutFloat(&out, float(x));
    for (const RPoint* p : {&a, &b, &c})
      for (double x : {p->x, p->y, p->z}) PutFloat(&out, float(x));
    out.append(2, '\0');
  }
  return out;
}

inline std::string AsciiPly(const TModel& m) {
  std::ostringstream out;
  out.precision(9);
  out << "ply\nformat ascii 1.0\nelement vertex " << m.vertices.size()
      << "\nproperty float x\nproperty float y\nproperty float z\nelement face " << m.faces.size()
      << "\nproperty list uchar int vertex_indices\nend_header\n";
  for (const RPoint& v : m.vertices) out << v.x << " " << v.y << " " << v.z << "\n";
  for (const auto& f : m.faces) {
    out << f.size();
    for (int i : f) out << " " << i;
    out << "\n";
  }
  return out.str();
}

inline std::string Base64(const std::string& bytes) {
  static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t n = uint32_t(uint8_t(bytes[i])) << 16;
    if (i + 1 < bytes.size()) n |= uint32_t(uint8_t(bytes[i + 1])) << 8;
    if (i + 2 < bytes.size()) n |= uint8_t(bytes[i + 2]);
    out += digits[n >> 18 & 63];
    out += digits[n >> 12 & 63];
    out += i + 1 < bytes.size() ? digits[n >> 6 & 63] : '=';
    out += i + 2 < bytes.size() ? digits[n & 63] : '=';
  }
  return out;
}

// glTF 2.0 with its buffer inside: the model's triangles once as a mesh, drawn by two nodes
// side by side, the second one also scaled by a half.
inline std::string Gltf(const TModel& m) {
  std::string buffer;
  float low[3] = {1e30f, 1e30f, 1e30f}, high[3] = {-1e30f, -1e30f, -1e30f};
  for (const RPoint& v : m.vertices) {
    const float c[3] = {float(v.x), float(v.y), float(v.z)};
    for (int k = 0; k < 3; ++k) {
      PutFloat(&buffer, c[k]);
      low[k] = std::min(low[k], c[k]);
      high[k] = std::max(high[k], c[k]);
    }
  }
  const size_t positions = buffer.size();
  for (const auto& f : m.faces)
    for (int i : f) {
      const uint32_t index = uint32_t(i);
      buffer.append(reinterpret_cast<const char*>(&index), 4);
    }
  std::ostringstream out;
  out << R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0,1]}],)"
      << R"("nodes":[{"mesh":0,"translation":[-15,0,0]},{"mesh":0,"translation":[15,0,0],"scale":[0.5,0.5,0.5]}],)"
      << R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1,"mode":4}]}],)"
      << R"("buffers":[{"byteLength":)" << buffer.size() << R"(,"uri":"data:application/octet-stream;base64,)"
      << Base64(buffer) << R"("}],)"
      << R"("bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":)" << positions << R"(,"target":34962},)"
      << R"({"buffer":0,"byteOffset":)" << positions << R"(,"byteLength":)" << buffer.size() - positions
      << R"(,"target":34963}],)"
      << R"("accessors":[{"bufferView":0,"componentType":5126,"count":)" << m.vertices.size()
      << R"(,"type":"VEC3","min":[)" << low[0] << "," << low[1] << "," << low[2] << R"(],"max":[)" << high[0]
      << "," << high[1] << "," << high[2] << R"(]},)"
      << R"({"bufferView":1,"componentType":5125,"count":)" << 3 * m.faces.size() << R"(,"type":"SCALAR"}]})";
  return out.str();
}

// An RGBA image, row after row.
struct TImage {
  int width, height;
  std::vector<uint8_t> rgba;
  void Fill(int x0, int y0, int x1, int y1, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        uint8_t* p = &rgba[4 * (size_t(y) * size_t(width) + size_t(x))];
        p[0] = r, p[1] = g, p[2] = b, p[3] = a;
      }
  }
};

inline TImage Blank(int width, int height, uint8_t grey, uint8_t alpha = 255) {
  TImage image{width, height, std::vector<uint8_t>(4 * size_t(width) * size_t(height))};
  image.Fill(0, 0, width, height, grey, grey, grey, alpha);
  return image;
}

inline bool WritePng(const std::string& path, const TImage& image) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = png_uint_32(image.width);
  png.height = png_uint_32(image.height);
  png.format = PNG_FORMAT_RGBA;
  return png_image_write_to_file(&png, path.c_str(), 0, image.rgba.data(), 0, nullptr) != 0;
}

using TToolRun = vgaspin_test::RunResult;

// Runs vgaspin-res with the arguments (each quoted) in `dir`.
inline TToolRun RunTool(const std::filesystem::path& dir, const std::vector<std::string>& args) {
  std::string command = "'" VGASPIN_RES "'";
  for (const std::string& arg : args) command += " '" + arg + "'";
  return vgaspin_test::RunInFolder(dir, command, "tool-out.txt", "tool-err.txt");
}

}  // namespace res_test
