// Reading a scene with assimp into one triangle mesh, in a child process that a malformed file
// cannot take the tool down with, and welding its corners by position.
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <assimp/Importer.hpp>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <cmath>
#include <cstring>
#include <meshoptimizer.h>

#include "res/res.h"

#if defined(__SANITIZE_ADDRESS__)
#define VGASPIN_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VGASPIN_UNDER_ASAN 1
#endif
#endif

namespace {

constexpr double kWeldCell = 1.0 / (1 << 20);

bool Finite(const RPoint3d& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// In most formats +y is up and +z the model's front (in CAD and 3D printing, +z up and -y the
// front); on vgaspin's screen +z is up and the viewer looks from +x. The projection shows +y to
// the viewer's left, a mirror, so the model's right goes to -y: then the model is seen as
// itself, not mirrored. The winding this reflection reverses is put back at the faces.
RPoint3d ToVgaspinAxes(double x, double y, double z, EUpAxis up) {
  return up == EUpAxis::Z ? RPoint3d{-y, -x, z} : RPoint3d{z, -x, y};
}

// Adds the node's meshes and its children's; false with the reason for a face that names a vertex
// its mesh lacks or a vertex that is no finite point, each named by its number in the file.
bool AddNode(const aiScene& scene, const aiNode& node, const aiMatrix4x4& parent, EUpAxis up, TResMesh* pMesh,
             TImportReport* pReport, std::string* pError) {
  const aiMatrix4x4 transform = parent * node.mTransformation;
  // The axes' reflection, and a node that mirrors, would turn every face inside out: reverse
  // the corners too, so that a face keeps the side the file gives it.
  const bool reverse = transform.Determinant() > 0;
  for (unsigned m = 0; m < node.mNumMeshes; ++m) {
    if (node.mMeshes[m] >= scene.mNumMeshes) return *pError = "a node names a mesh the file lacks", false;
    const aiMesh& mesh = *scene.mMeshes[node.mMeshes[m]];
    ++pReport->nMeshes;
    const uint32_t first = uint32_t(pMesh->vertices.size());
    for (unsigned i = 0; i < mesh.mNumVertices; ++i) {
      const aiVector3D& v = mesh.mVertices[i];
      const aiMatrix4x4& t = transform;  // column vectors: row r gives coordinate r
      const double x = double(t.a1) * v.x + double(t.a2) * v.y + double(t.a3) * v.z + t.a4;
      const double y = double(t.b1) * v.x + double(t.b2) * v.y + double(t.b3) * v.z + t.b4;
      const double z = double(t.c1) * v.x + double(t.c2) * v.y + double(t.c3) * v.z + t.c4;
      pMesh->vertices.push_back(ToVgaspinAxes(x, y, z, up));
      if (!Finite(pMesh->vertices.back())) {
        return *pError = "vertex " + std::to_string(pMesh->vertices.size() - 1) + " is not a finite point", false;
      }
    }
    pReport->nVerticesIn += mesh.mNumVertices;
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
      const aiFace& face = mesh.mFaces[f];
      if (face.mNumIndices != 3) {
        ++pReport->nSkipped;
        continue;
      }
      for (unsigned k = 0; k < 3; ++k) {
        if (face.mIndices[k] >= mesh.mNumVertices) {
          *pError = "face " + std::to_string(pReport->nFacesIn) + " names vertex " + std::to_string(face.mIndices[k]) +
                    ", but its mesh has " + std::to_string(mesh.mNumVertices) + " vertices";
          return false;
        }
      }
      ++pReport->nFacesIn;
      const unsigned second = reverse ? 2 : 1, third = reverse ? 1 : 2;
      pMesh->indices.insert(pMesh->indices.end(),
                            {first + face.mIndices[0], first + face.mIndices[second], first + face.mIndices[third]});
    }
  }
  for (unsigned c = 0; c < node.mNumChildren; ++c) {
    if (!AddNode(scene, *node.mChildren[c], transform, up, pMesh, pReport, pError)) return false;
  }
  return true;
}

bool HasArea(const RPoint3d& a, const RPoint3d& b, const RPoint3d& c) {
  const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
  const double vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
  const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
  return nx != 0 || ny != 0 || nz != 0;
}

// The import itself, in the child: assimp's reading, then the scene into one mesh.
bool ReadScene(const std::string& path, EUpAxis up, TResMesh* pMesh, TImportReport* pReport, std::string* pError) {
  Assimp::Importer importer;
  // Points and lines are sorted out of the triangles so that they can be skipped.
  const aiScene* scene = importer.ReadFile(path, aiProcess_Triangulate | aiProcess_SortByPType);
  if (!scene || !scene->mRootNode) {
    *pError = importer.GetErrorString();
    if (pError->empty()) *pError = "not a 3D file that can be read";
    return false;
  }
  *pMesh = TResMesh{};
  *pReport = TImportReport{};
  if (!AddNode(*scene, *scene->mRootNode, aiMatrix4x4(), up, pMesh, pReport, pError)) return false;
  if (pMesh->indices.empty()) return *pError = "the file has no faces", false;
  return true;
}

// What the child hands back through the pipe: this header, the reason's bytes, the vertices, the
// indices.
struct TImportHeader {
  uint64_t nMagic, bOk, nReason, nVertices, nIndices;
  uint64_t nMeshes, nFacesIn, nVerticesIn, nSkipped;
};
constexpr uint64_t kImportMagic = 0x7667617370696e31;  // "vgaspin1"

bool WriteAllTo(int fd, const void* data, size_t n) {
  const char* at = static_cast<const char*>(data);
  while (n > 0) {
    const ssize_t done = write(fd, at, n);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    at += done, n -= size_t(done);
  }
  return true;
}

[[noreturn]] void RunImporter(int fd, const TImportWork& work, const TImportLimits& limits) {
#if !defined(VGASPIN_UNDER_ASAN)
  // The address space, not the memory touched: a sanitizer's shadow needs terabytes of it, so
  // builds under one go without.
  const rlim_t bytes = rlim_t(limits.nMemoryMb) << 20;
  const rlimit memory{bytes, bytes};
  setrlimit(RLIMIT_AS, &memory);
#endif
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);  // a crash is said in a line, not left on disk
  // A fault ends the child as it is, under whatever handlers the parent has (a fuzzer's, a
  // sanitizer's): the parent tells the signal.
  for (const int fault : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS}) std::signal(fault, SIG_DFL);
  // assimp's own assertion messages are no user's: the parent's one line says what happened.
  const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (quiet >= 0) dup2(quiet, STDERR_FILENO);
  TResMesh mesh;
  TImportReport report;
  std::string reason;
  bool ok = false;
  try {
    ok = work(&mesh, &report, &reason);
  } catch (const std::bad_alloc&) {
    reason = "the importer ran out of memory (the limit is " + std::to_string(limits.nMemoryMb) + " MB)";
    mesh = TResMesh{};
  } catch (const std::exception& e) {
    reason = std::string("the importer failed: ") + e.what();
    mesh = TResMesh{};
  }
  if (!ok) mesh = TResMesh{};
  const TImportHeader header{kImportMagic,       ok,
                             reason.size(),      mesh.vertices.size(),
                             mesh.indices.size(), report.nMeshes,
                             report.nFacesIn,    report.nVerticesIn,
                             report.nSkipped};
  const bool sent = WriteAllTo(fd, &header, sizeof header) && WriteAllTo(fd, reason.data(), reason.size()) &&
                    WriteAllTo(fd, mesh.vertices.data(), mesh.vertices.size() * sizeof(RPoint3d)) &&
                    WriteAllTo(fd, mesh.indices.data(), mesh.indices.size() * sizeof(uint32_t));
  _exit(sent ? 0 : 1);  // no exit handlers: they are the parent's
}

// Reads the child's answer until it closes the pipe or the time is up; false for the time.
bool ReadAnswer(int fd, int64_t limitMs, std::string* pBytes) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  char buffer[65536];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd ready{fd, POLLIN, 0};
    const int n = poll(&ready, 1, int(std::min<int64_t>(left.count() + 1, 1000)));
    if (n < 0 && errno != EINTR) return false;
    if (n <= 0) continue;
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return true;
    pBytes->append(buffer, size_t(got));
  }
}

// The child's answer as a mesh; false where it is not whole or not consistent.
bool DecodeAnswer(const std::string& bytes, TResMesh* pMesh, TImportReport* pReport, std::string* pError) {
  TImportHeader header{};
  if (bytes.size() < sizeof header) return false;
  std::memcpy(&header, bytes.data(), sizeof header);
  if (header.nMagic != kImportMagic || header.nReason > bytes.size() || header.nVertices > bytes.size() ||
      header.nIndices > bytes.size() ||
      bytes.size() != sizeof header + header.nReason + header.nVertices * sizeof(RPoint3d) +
                          header.nIndices * sizeof(uint32_t)) {
    return false;
  }
  size_t at = sizeof header;
  if (!header.bOk) {
    *pError = bytes.substr(at, header.nReason);
    return true;
  }
  at += header.nReason;
  pMesh->vertices.resize(header.nVertices);
  std::memcpy(pMesh->vertices.data(), bytes.data() + at, header.nVertices * sizeof(RPoint3d));
  at += header.nVertices * sizeof(RPoint3d);
  pMesh->indices.resize(header.nIndices);
  std::memcpy(pMesh->indices.data(), bytes.data() + at, header.nIndices * sizeof(uint32_t));
  *pReport = TImportReport{header.nMeshes, header.nFacesIn, header.nVerticesIn, header.nSkipped};
  return true;
}

// The input as vgaspin's loaders take theirs: a regular file, or the reason it is not one.
bool ReadableModel(const std::string& path, std::string* pError) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return *pError = std::strerror(errno), false;
  if (S_ISDIR(info.st_mode)) return *pError = "it is a folder, not a file", false;
  if (!S_ISREG(info.st_mode)) return *pError = "it is not a regular file", false;
  return true;
}

}  // namespace

// Keeps the vertices the faces use, in the order of their first use.
void DropUnusedVertices(TResMesh* pMesh) {
  std::vector<uint32_t> remap(pMesh->vertices.size(), UINT32_MAX);
  std::vector<RPoint3d> kept;
  for (uint32_t& index : pMesh->indices) {
    if (remap[index] == UINT32_MAX) {
      remap[index] = uint32_t(kept.size());
      kept.push_back(pMesh->vertices[index]);
    }
    index = remap[index];
  }
  pMesh->vertices = std::move(kept);
}

bool ImportIsolated(const TImportWork& work, const TImportLimits& limits, TResMesh* pMesh, TImportReport* pReport,
                    std::string* pError) {
  *pMesh = TResMesh{};
  *pReport = TImportReport{};
  // assimp runs in a child of its own: on a malformed file it can abort, fault, loop or grow
  // without end, none of which may reach the tool.
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return *pError = std::string("no pipe: ") + std::strerror(errno), false;
  std::fflush(nullptr);  // nothing buffered is written twice
  const pid_t child = fork();
  if (child < 0) {
    close(fds[0]), close(fds[1]);
    return *pError = std::string("cannot start the importer: ") + std::strerror(errno), false;
  }
  if (child == 0) {
    close(fds[0]);
    RunImporter(fds[1], work, limits);
  }
  close(fds[1]);
  std::string bytes;
  const bool inTime = ReadAnswer(fds[0], int64_t(limits.nSeconds) * 1000, &bytes);
  close(fds[0]);
  if (!inTime) kill(child, SIGKILL);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!inTime) return *pError = "the importer gave up after " + std::to_string(limits.nSeconds) + " s", false;
  if (WIFSIGNALED(status)) {
    *pError = "the importer crashed (signal " + std::to_string(WTERMSIG(status)) + ")";
    return false;
  }
  pError->clear();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !DecodeAnswer(bytes, pMesh, pReport, pError)) {
    *pError = "the importer ended without an answer";
    return false;
  }
  if (!pError->empty()) return false;
  if (!CheckMesh(*pMesh, pError)) {
    *pMesh = TResMesh{};
    return false;
  }
  return true;
}

// The child's mesh is checked again in the tool: it trusts nothing it did not read itself.
bool CheckMesh(const TResMesh& mesh, std::string* pError) {
  const TResMesh* pMesh = &mesh;
  for (size_t i = 0; i < pMesh->indices.size(); ++i) {
    if (pMesh->indices[i] >= pMesh->vertices.size()) {
      *pError = "face " + std::to_string(i / 3) + " names vertex " + std::to_string(pMesh->indices[i]) +
                ", but there are " + std::to_string(pMesh->vertices.size());
      return false;
    }
  }
  for (size_t i = 0; i < pMesh->vertices.size(); ++i) {
    if (!Finite(pMesh->vertices[i])) return *pError = "vertex " + std::to_string(i) + " is not a finite point", false;
  }
  if (pMesh->indices.empty() || pMesh->indices.size() % 3 != 0) return *pError = "the file has no faces", false;
  return true;
}

bool ImportMesh(const std::string& path, EUpAxis up, TResMesh* pMesh, TImportReport* pReport, std::string* pError,
                const TImportLimits& limits) {
  *pMesh = TResMesh{};
  *pReport = TImportReport{};
  if (!ReadableModel(path, pError)) return false;
  return ImportIsolated([&](TResMesh* pRead, TImportReport* pRead2, std::string* pWhy) {
    return ReadScene(path, up, pRead, pRead2, pWhy);
  }, limits, pMesh, pReport, pError);
}

// The vertices far off the bulk of the model: farther from its centre (the median on each axis)
// than a thousand times the distance within which 98 % of the vertices lie. A single stray
// vertex (1e30 in a file of metres) then neither sets the weld's grid nor hides among the rest.
std::vector<bool> FarOffVertices(const std::vector<RPoint3d>& vertices) {
  std::vector<bool> far(vertices.size(), false);
  if (vertices.size() < 3) return far;
  double centre[3];
  std::vector<double> values(vertices.size());
  for (int k = 0; k < 3; ++k) {
    for (size_t i = 0; i < vertices.size(); ++i) values[i] = (&vertices[i].x)[k];
    std::nth_element(values.begin(), values.begin() + long(values.size() / 2), values.end());
    centre[k] = values[values.size() / 2];
  }
  std::vector<double> distance(vertices.size());
  for (size_t i = 0; i < vertices.size(); ++i) {
    const RPoint3d& p = vertices[i];
    distance[i] = std::max({std::fabs(p.x - centre[0]), std::fabs(p.y - centre[1]), std::fabs(p.z - centre[2])});
  }
  values = distance;
  const size_t bulk = (values.size() - 1) * 98 / 100;
  std::nth_element(values.begin(), values.begin() + long(bulk), values.end());
  const double reach = values[bulk];
  if (!(reach > 0)) return far;
  for (size_t i = 0; i < vertices.size(); ++i) far[i] = distance[i] > 1000 * reach;
  return far;
}

size_t WeldVertices(TResMesh* pMesh, size_t* pDropped, bool cancelOpposites, std::vector<size_t>* pFarOff) {
  // Corners weld when they lie in one cell of a grid a millionth of the bulk of the mesh's size:
  // files that compute a seam twice rarely give the same bits, and no one sees a millionth.
  const std::vector<bool> far = FarOffVertices(pMesh->vertices);
  if (pFarOff) {
    pFarOff->clear();
    for (size_t i = 0; i < far.size(); ++i) {
      if (far[i]) pFarOff->push_back(i);
    }
  }
  double low[3] = {INFINITY, INFINITY, INFINITY}, high[3] = {-INFINITY, -INFINITY, -INFINITY};
  for (size_t i = 0; i < pMesh->vertices.size(); ++i) {
    const RPoint3d& p = pMesh->vertices[i];
    if (!Finite(p) || far[i]) continue;
    const double c[3] = {p.x, p.y, p.z};
    for (int k = 0; k < 3; ++k) {
      low[k] = std::min(low[k], c[k]);
      high[k] = std::max(high[k], c[k]);
    }
  }
  const double size = std::max({high[0] - low[0], high[1] - low[1], high[2] - low[2]});
  const double cell = size > 0 && std::isfinite(size) ? size * kWeldCell : 1.0;
  std::vector<std::array<int64_t, 3>> cells(pMesh->vertices.size());
  for (size_t i = 0; i < cells.size(); ++i) {
    const RPoint3d& p = pMesh->vertices[i];
    // A corner that is not finite, or far off, keeps a cell of its own (the former's faces drop
    // out below).
    cells[i] = Finite(p) && !far[i]
                   ? std::array<int64_t, 3>{std::llround((p.x - low[0]) / cell), std::llround((p.y - low[1]) / cell),
                                            std::llround((p.z - low[2]) / cell)}
                   : std::array<int64_t, 3>{-1, -1, int64_t(i)};
  }
  std::vector<uint32_t> remap(pMesh->vertices.size());
  const size_t welded = meshopt_generateVertexRemap(remap.data(), pMesh->indices.data(), pMesh->indices.size(),
                                                    cells.data(), cells.size(), sizeof cells[0]);
  std::vector<RPoint3d> vertices(welded);
  meshopt_remapVertexBuffer(vertices.data(), pMesh->vertices.data(), pMesh->vertices.size(), sizeof(RPoint3d),
                            remap.data());
  meshopt_remapIndexBuffer(pMesh->indices.data(), pMesh->indices.data(), pMesh->indices.size(), remap.data());
  pMesh->vertices = std::move(vertices);

  // A face drops out when it cannot be drawn or when another one covers the same corners (a
  // second side of a thin wall would undo the first one's orientation; a face and its reverse
  // that simplification folded together cancel).
  const size_t faces = pMesh->Faces();
  std::vector<std::array<uint32_t, 4>> sorted;  // corners in ascending order, then the face
  sorted.reserve(faces);
  std::vector<bool> keep(faces, false);
  for (size_t f = 0; f < faces; ++f) {
    const uint32_t* c = &pMesh->indices[3 * f];
    const RPoint3d &a = pMesh->vertices[c[0]], &b = pMesh->vertices[c[1]], &d = pMesh->vertices[c[2]];
    if (c[0] == c[1] || c[1] == c[2] || c[0] == c[2]) continue;
    if (!Finite(a) || !Finite(b) || !Finite(d) || !HasArea(a, b, d)) continue;
    std::array<uint32_t, 4> key = {c[0], c[1], c[2], uint32_t(f)};
    std::sort(key.begin(), key.begin() + 3);
    sorted.push_back(key);
  }
  std::sort(sorted.begin(), sorted.end());
  for (size_t i = 0; i < sorted.size();) {
    size_t j = i;
    while (j < sorted.size() && std::equal(sorted[j].begin(), sorted[j].begin() + 3, sorted[i].begin())) ++j;
    if (!cancelOpposites) {
      keep[sorted[i][3]] = true;  // the first of equal corners is the lowest face
    } else {
      // A face and one of the other winding enclose nothing: both go. What is left over of
      // the more common winding stays once.
      std::vector<uint32_t> windings[2];
      for (size_t k = i; k < j; ++k) {
        const uint32_t f = sorted[k][3];
        const uint32_t* c = &pMesh->indices[3 * f];
        // Even when the corners run in ascending order from the lowest one.
        const int lowest = int(std::min_element(c, c + 3) - c);
        windings[c[(lowest + 1) % 3] < c[(lowest + 2) % 3] ? 0 : 1].push_back(f);
      }
      const auto& more = windings[0].size() >= windings[1].size() ? windings[0] : windings[1];
      if (windings[0].size() != windings[1].size()) keep[more.front()] = true;
    }
    i = j;
  }
  std::vector<uint32_t> indices;
  indices.reserve(pMesh->indices.size());
  for (size_t f = 0; f < faces; ++f) {
    if (keep[f]) indices.insert(indices.end(), pMesh->indices.begin() + 3 * f, pMesh->indices.begin() + 3 * f + 3);
  }
  *pDropped = faces - indices.size() / 3;
  pMesh->indices = std::move(indices);
  DropUnusedVertices(pMesh);
  return pMesh->vertices.size();
}
