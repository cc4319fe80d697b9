// The object file read from its bytes in memory gives what fscanf on the stream gives: the same
// acceptance, message, counts and values, on valid files, damaged ones and the fuzz corpus.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "model/model.h"

namespace {

namespace fs = std::filesystem;

struct TReadResult {
  bool bRead = false;
  std::string message;
  std::vector<uint32_t> vertexBits;  // x, y, z of every vertex, bit for bit
  std::vector<int16_t> faces;

  bool operator==(const TReadResult&) const = default;
};

TReadResult Held(bool read, const std::string& message) {
  TReadResult result{read, message, {}, {}};
  if (!read) return result;
  for (int i = 0; i < gnVertices; ++i) {
    for (float v : {vcaObjectVertex[i].x, vcaObjectVertex[i].y, vcaObjectVertex[i].z}) {
      uint32_t bits;
      std::memcpy(&bits, &v, sizeof bits);
      result.vertexBits.push_back(bits);
    }
  }
  for (int i = 0; i < gnFaces; ++i) result.faces.insert(result.faces.end(), {tmFace[i].a, tmFace[i].b, tmFace[i].c});
  UnloadODF();
  return result;
}

// A memory stream has no file behind it, so the reader scans it with fscanf itself.
TReadResult ReadWithFscanf(const std::string& bytes) {
  std::string copy = bytes.empty() ? std::string(1, '\0') : bytes;
  FILE* stream = fmemopen(copy.data(), bytes.size(), "r");
  if (!stream) stream = std::tmpfile();  // fmemopen refuses 0 bytes on some systems
  std::string message;
  const bool read = ReadODF(stream, "object.res", &message);
  std::fclose(stream);
  return Held(read, message);
}

// A regular file is read into memory, a window at a time, and matched there.
TReadResult ReadFromFile(const fs::path& path) {
  FILE* file = std::fopen(path.c_str(), "rt");
  std::string message;
  const bool read = ReadODF(file, "object.res", &message);
  std::fclose(file);
  return Held(read, message);
}

class ObjectScan : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = fs::temp_directory_path() / ("vgaspin_scan_" + std::to_string(getpid()) + ".res");
  }
  void TearDown() override { fs::remove(path_); }

  // Both ways on the same bytes; false (with a failure) when they differ.
  bool Same(const std::string& bytes, const std::string& what) {
    std::ofstream(path_, std::ios::binary) << bytes;
    const TReadResult memory = ReadFromFile(path_), stream = ReadWithFscanf(bytes);
    ++checked_;
    accepted_ += stream.bRead;
    if (memory == stream) return true;
    ADD_FAILURE() << what << ": in memory " << (memory.bRead ? "read" : memory.message)
                  << ", with fscanf " << (stream.bRead ? "read" : stream.message) << "\n"
                  << bytes.substr(0, 400);
    return false;
  }

  fs::path path_;
  int checked_ = 0, accepted_ = 0;
};

const std::string kBase =
    "Tri-mesh, Vertices: 3     Faces: 2\nVertex list:\n"
    "Vertex 0:  X: 1.5     Y: -2     Z: 0.25\n"
    "Vertex 1:  X: -40.125     Y: 12     Z: 3e2\n"
    "Vertex 2:  X: .5     Y: 7.     Z: -1.25E-3\n"
    "Face list:\n"
    "Face 0:    A:0 B:1 C:2 AB:1 BC:1 CA:1\n"
    "Face 1:    A:2 B:0 C:1 AB:1 BC:1 CA:1\n";

// The numbers of kBase, by where they start and end.
std::vector<std::pair<size_t, size_t>> NumberSpans(const std::string& text) {
  std::vector<std::pair<size_t, size_t>> spans;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool starts = (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '-' || text[i] == '.') &&
                        (i == 0 || text[i - 1] == ' ' || text[i - 1] == ':');
    if (!starts) continue;
    size_t end = i;
    while (end < text.size() && text[end] != ' ' && text[end] != '\n') ++end;
    spans.emplace_back(i, end);
    i = end;
  }
  return spans;
}

TEST_F(ObjectScan, EveryPrefixReadsAsWithFscanf) {
  for (size_t n = 0; n <= kBase.size(); ++n) {
    if (!Same(kBase.substr(0, n), "the first " + std::to_string(n) + " bytes")) return;
  }
  EXPECT_TRUE(Same(kBase + "trailing words", "trailing words"));
}

TEST_F(ObjectScan, NumbersOfEveryFormReadAsWithFscanf) {
  const char* const kNumbers[] = {
      "0",     "-0",      "+7",     "007",    "09",     "0x1A",   "0X",     "0xg",   "1e5",
      "1e",    "1e+",     "1E-2x",  "inf",    "-INF",   "nan",    "NaN(12)", "infinity",
      "1.5.5", ".5",      "5.",     ".",      "-.",     "0x1p3",  "1e99",   "1e-50", "3.4028236e38",
      "99999999999999999999", "-9223372036854775809", "-",   "+",      "1,5",    "2:",    "00",
      "1e5.",  "12ab",    "0.0000001", "123456789012345678", "1234567890123456789",
      // The float's edges: the least subnormal and below it, the largest finite value and just
      // past it, halfway cases of the rounding, and signs on the bare fraction.
      "1.4e-45", "7e-46", "7.1e-46", "1e-46", "1.1754943e-38", "3.4028235e38", "3.40282357e38",
      "-1e39", "1.00000005960464477539062", "1.000000059604644775390625", "16777217", "+.5",
      "-.5e-3", "0.1e1000", "1234567890.0987654321e-12"};
  const auto spans = NumberSpans(kBase);
  ASSERT_GT(spans.size(), 20u);
  for (const auto& [from, to] : spans) {
    for (const char* number : kNumbers) {
      std::string text = kBase.substr(0, from);
      text.append(number);
      const std::string what = std::string("'") + number + "'";
      // and as the very last bytes of the file
      if (!Same(text, what + " at the end")) return;
      text.append(kBase, to, std::string::npos);
      if (!Same(text, what + " at byte " + std::to_string(from))) return;
    }
  }
  EXPECT_GT(accepted_, 50);
}

TEST_F(ObjectScan, WhiteSpaceOfEveryKindReadsAsWithFscanf) {
  const std::string kSpaces[] = {"", " ", "\t", "\r\n", "\n\n  ", "\v\f", std::string(1, '\0')};
  for (size_t i = 0; i < kBase.size(); ++i) {
    if (kBase[i] != ' ' && kBase[i] != '\n') continue;
    for (const std::string& space : kSpaces) {
      const std::string text = kBase.substr(0, i) + space + kBase.substr(i + 1);
      if (!Same(text, "white space at byte " + std::to_string(i))) return;
    }
  }
}

TEST_F(ObjectScan, DamagedFilesReadAsWithFscanf) {
  const char kBytes[] = {' ', '\n', '0', '1', '9', '-', '+', '.', 'e', 'x', ':', 'A', '%', '\0', '\x80'};
  uint32_t seed = 7;
  auto next = [&](uint32_t range) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % range;
  };
  for (int k = 0; k < 3000; ++k) {
    std::string text = kBase;
    for (uint32_t edits = 1 + next(3); edits > 0; --edits) {
      const size_t at = next(uint32_t(text.size()));
      const char byte = kBytes[next(sizeof kBytes)];
      switch (next(3)) {
        case 0: text[at] = byte; break;
        case 1: text.insert(text.begin() + long(at), byte); break;
        default: text.erase(at, 1); break;
      }
    }
    if (!Same(text, "damaged file " + std::to_string(k))) return;
  }
}

// Files as the tools write them: the bundled object, and floats printed to be read back exactly.
TEST_F(ObjectScan, WrittenMeshesReadAsWithFscanf) {
  std::ifstream bundled(fs::path(VGASPIN_SOURCE_DIR) / "assets" / "object.res", std::ios::binary);
  std::stringstream text;
  text << bundled.rdbuf();
  ASSERT_FALSE(text.str().empty());
  EXPECT_TRUE(Same(text.str(), "the bundled object"));

  std::string mesh = "Tri-mesh, Vertices: 400     Faces: 1\nVertex list:\n";
  uint32_t seed = 3;
  for (int i = 0; i < 400; ++i) {
    float v[3];
    for (float& c : v) {
      seed = seed * 1664525u + 1013904223u;
      uint32_t bits = seed & 0xBFFFFFFFu;  // finite: exponents up to 2^63 and tiny ones
      std::memcpy(&c, &bits, sizeof c);
    }
    char line[160];
    std::snprintf(line, sizeof line, "Vertex %d:  X: %.9g     Y: %.9g     Z: %.9g\n", i, v[0], v[1], v[2]);
    mesh += line;
  }
  mesh += "Face list:\nFace 0:    A:0 B:1 C:399 AB:1 BC:1 CA:1\n";
  EXPECT_TRUE(Same(mesh, "floats printed with %.9g"));
  EXPECT_EQ(accepted_, 2);
}

// Generated numbers of every length the matcher reads itself or hands on: coordinates of 1 to 12
// integer and fraction digits, leading zeros, signs, exponents of both signs (the short ones are
// converted by scaling an exact integer, the others by from_chars), and face indices with a
// sign or leading blanks; each file read both ways, values bit for bit.
TEST_F(ObjectScan, GeneratedNumbersReadAsWithFscanf) {
  uint32_t seed = 5;
  auto next = [&](uint32_t range) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % range;
  };
  auto digits = [&](std::string* text, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) text->push_back(char('0' + next(10)));
  };
  // Up to 8 integer digits and exponents up to 30: within the float's range, so that every file
  // is read to its end (a coordinate beyond it refuses the file there).
  auto coordinate = [&](std::string* text) {
    if (next(4) == 0) text->push_back('-');
    else if (next(8) == 0) text->push_back('+');
    const uint32_t whole = next(9), fraction = next(4) == 0 ? 0 : next(13);
    if (next(6) == 0) text->append(1 + next(4), '0');
    digits(text, whole);
    if (fraction > 0 || whole == 0) {
      text->push_back('.');
      digits(text, fraction > 0 || whole > 0 ? fraction : 1 + next(5));
    }
    if (next(4) == 0) {
      text->push_back(next(2) ? 'e' : 'E');
      const bool down = next(3) == 0;
      if (down) text->push_back('-');
      else if (next(3) == 0) text->push_back('+');
      text->append(std::to_string(next(next(5) == 0 ? (down ? 60 : 31) : 14)));
    }
  };
  constexpr int kVertices = 4000, kFaces = 600;
  for (int file = 0; file < 6; ++file) {
    std::string mesh = "Tri-mesh, Vertices: " + std::to_string(kVertices) + "     Faces: " + std::to_string(kFaces);
    mesh.append("\nVertex list:\n");
    for (int i = 0; i < kVertices; ++i) {
      mesh.append("Vertex ").append(std::to_string(i)).append(":  X: ");
      coordinate(&mesh);
      mesh.append("     Y: ");
      coordinate(&mesh);
      mesh.append("     Z: ");
      coordinate(&mesh);
      mesh.push_back('\n');
    }
    mesh.append("Face list:\n");
    for (int i = 0; i < kFaces; ++i) {
      mesh.append("Face ").append(std::to_string(i)).append(":   ");
      for (const char* corner : {" A:", " B:", " C:"}) {
        mesh.append(corner);
        if (next(5) == 0) mesh.push_back(' ');
        if (next(6) == 0) mesh.push_back('+');
        mesh.append(std::to_string(next(kVertices)));
      }
      mesh.append(" AB:1 BC:1 CA:1\n");
    }
    if (!Same(mesh, "generated numbers, file " + std::to_string(file))) return;
  }
  EXPECT_EQ(accepted_, 6);
}

// A file larger than the bytes held in memory at once (16 KB): blanks after the first line move
// the rest so that the edge of the memory falls on every byte of it in turn, and a run of blanks
// longer than the memory holds is handed to fscanf in the middle of the file.
TEST_F(ObjectScan, EdgeOfTheBytesInMemoryFallsAnywhere) {
  constexpr size_t kWindow = 16 << 10;
  const size_t firstLine = kBase.find('\n') + 1;
  const std::string head = kBase.substr(0, firstLine), rest = kBase.substr(firstLine);
  for (size_t edge = 0; edge <= rest.size(); ++edge) {
    const std::string text = head + std::string(kWindow - head.size() - edge, ' ') + rest;
    if (!Same(text, "the edge at byte " + std::to_string(edge) + " of the vertices and faces")) return;
    // and cut there
    if (!Same(text.substr(0, kWindow), "the file cut at the edge, byte " + std::to_string(edge))) return;
  }
  EXPECT_TRUE(Same(head + std::string(3 * kWindow, '\n') + rest, "blanks longer than the memory"));
  EXPECT_TRUE(Same(head + std::string(3 * kWindow, '\n') + "Vertex list:\nVertex 0:  X: 0x1A", "then a hex number"));
  EXPECT_GT(accepted_, int(rest.size()));
}

// Whatever the fuzz targets keep in the source tree.
TEST_F(ObjectScan, FuzzCorpusReadsAsWithFscanf) {
  const fs::path corpus = fs::path(VGASPIN_SOURCE_DIR) / "tests" / "fuzz";
  if (!fs::exists(corpus)) GTEST_SKIP() << "no " << corpus;
  for (const auto& entry : fs::recursive_directory_iterator(corpus)) {
    if (!entry.is_regular_file() || entry.file_size() > (1u << 20)) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    Same(bytes.str(), entry.path().string());
  }
  EXPECT_GT(checked_, 0);
}

}  // namespace
