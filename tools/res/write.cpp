// Writing the object file and PCX pictures, under a temporary name until they are whole.
#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "host/output_file.h"
#include "res/res.h"

namespace {

// By the outputs' one rule: a file appears under its name only once every byte is written and
// closed; a link stays a link; a device or a FIFO (/dev/stdout, a pipe) is written where it is.
bool WriteWhole(const std::string& path, const std::string& bytes, std::string* pError) {
  TOutputFile file;
  if (!OpenOutputFile(path, &file, pError)) return false;
  if (!WriteOutputFile(&file, bytes.data(), bytes.size(), pError)) {
    AbandonOutputFile(&file);
    return false;
  }
  return CommitOutputFile(&file, pError);
}

void Append(std::string* pOut, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append(std::string* pOut, const char* format, ...) {
  char line[1200];  // room for three coordinates of any size at three decimals
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  pOut->append(line, size_t(std::max(0, std::min(n, int(sizeof line) - 1))));
}

}  // namespace

bool WriteObjectFile(const std::string& path, const TResMesh& mesh, std::string* pError) {
  std::string out;
  Append(&out, "Tri-mesh, Vertices: %zu     Faces: %zu\n", mesh.vertices.size(), mesh.Faces());
  Append(&out, "Vertex list:\n");
  for (size_t i = 0; i < mesh.vertices.size(); ++i) {
    const RPoint3d& v = mesh.vertices[i];
    Append(&out, "Vertex %zu:  X: %.3f     Y: %.3f     Z: %.3f\n", i, v.x, v.y, v.z);
  }
  Append(&out, "Face list:\n");
  // The loader skips the face's label and, after the three corners, exactly three words.
  for (size_t i = 0; i < mesh.Faces(); ++i) {
    const uint32_t* f = &mesh.indices[3 * i];
    Append(&out, "Face %zu:    A:%u B:%u C:%u 1 1 1\n", i, f[0], f[1], f[2]);
  }
  return WriteWhole(path, out, pError);
}

bool WritePcxFile(const std::string& path, int width, int height, const std::vector<uint8_t>& pixels,
                  std::string* pError) {
  const int bytesPerLine = (width + 1) & ~1;  // lines padded to an even length
  std::string out(128, '\0');
  auto put16 = [&](size_t at, int value) {
    out[at] = char(value & 0xFF);
    out[at + 1] = char((value >> 8) & 0xFF);
  };
  out[0] = 10;  // manufacturer: ZSoft
  out[1] = 5;   // version: 256-colour palette at the end
  out[2] = 1;   // run-length encoded
  out[3] = 8;   // bits per pixel
  put16(8, width - 1);
  put16(10, height - 1);
  put16(12, 72);  // resolution, dots per inch
  put16(14, 72);
  out[65] = 1;  // planes
  put16(66, bytesPerLine);
  put16(68, 1);  // palette: colour
  std::vector<uint8_t> line(size_t(bytesPerLine), 0);
  for (int y = 0; y < height; ++y) {
    std::memcpy(line.data(), &pixels[size_t(y) * size_t(width)], size_t(width));
    // Runs of at most 63 that never cross a line's end; a value from 0xC0 up needs a run mark.
    for (int x = 0; x < bytesPerLine;) {
      int run = 1;
      while (x + run < bytesPerLine && run < 63 && line[size_t(x + run)] == line[size_t(x)]) ++run;
      if (run > 1 || line[size_t(x)] >= 0xC0) out += char(0xC0 | run);
      out += char(line[size_t(x)]);
      x += run;
    }
  }
  out += char(12);  // palette mark, then grey levels: colour i is (i, i, i), the ink white
  for (int i = 0; i < 256; ++i) out.append(3, char(i));
  return WriteWhole(path, out, pError);
}
