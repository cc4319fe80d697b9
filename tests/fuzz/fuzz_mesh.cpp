// Fuzzes the converter's whole mesh path: the input's first byte picks its format (OBJ, STL,
// PLY, OFF, glTF), the rest is the file. The import runs in its child process; what it accepts
// is welded, simplified, oriented, fitted and written, and vgaspin's own loader must then take
// the object file as written. A crash or a hang of the importer is its child's, said in a line.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "model/model.h"
#include "res/res.h"

using namespace vgaspin_fuzz;

namespace {

const char* const kExtensions[] = {".obj", ".stl", ".ply", ".off", ".gltf"};

// The input under a name whose extension picks assimp's reader, in memory where there is /dev/shm.
std::string InputPath(const char* extension) {
  const char* folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  return std::string(folder) + "/vgaspin-fuzz-mesh-" + std::to_string(getpid()) + extension;
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) Fail("fopen");
  if (size && std::fwrite(data, 1, size, file) != size) Fail("fwrite");
  if (std::fclose(file) != 0) Fail("fclose");
}

void CheckReadBack(const std::string& path, const TResMesh& mesh) {
  FILE* file = std::fopen(path.c_str(), "rt");
  if (!file) Fail("the object file was not written");
  std::string message;
  const bool loaded = ReadODF(file, "object.res", &message);
  std::fclose(file);
  if (!loaded) std::fprintf(stderr, "%s\n", message.c_str());
  Expect(loaded, "vgaspin's loader takes what the converter wrote");
  Expect(gnVertices == int(mesh.vertices.size()) && gnFaces == int(mesh.Faces()), "the counts as written");
  for (int16_t k = 0; k < gnFaces; ++k) {
    const TFace f = tmFace[k];
    for (int16_t index : {f.a, f.b, f.c}) Expect(index >= 0 && index < gnVertices, "face index names a vertex");
  }
  UnloadODF();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string input = InputPath(kExtensions[data[0] % 5]);
  WriteFile(input, data + 1, size - 1);
  TResMesh mesh;
  TImportReport report;
  std::string error;
  const bool imported = ImportMesh(input, EUpAxis::Y, &mesh, &report, &error, TImportLimits{5, 2048});
  unlink(input.c_str());
  if (!imported) {
    Expect(!error.empty(), "a refusal says why");
    Expect(mesh.vertices.empty() && mesh.indices.empty(), "a refusal hands back no mesh");
    return 0;
  }
  Expect(CheckMesh(mesh, &error), "the imported mesh is checked");
  size_t dropped = 0;
  WeldVertices(&mesh, &dropped);
  if (mesh.Faces() == 0) return 0;
  SimplifyMesh(&mesh, kResMaxFaces, kResMaxVertices);
  Expect(mesh.Faces() <= size_t(kResMaxFaces) && mesh.vertices.size() <= size_t(kResMaxVertices),
         "simplified within the loader's limits");
  OrientOutward(&mesh, false);
  const TFitReport fit = FitIntoBand(&mesh, kDefaultFill);
  if (!fit.extent.Inside()) return 0;
  const std::string output = InputPath(".res");
  Expect(WriteObjectFile(output, mesh, &error), "the object file is written");
  CheckReadBack(output, mesh);
  unlink(output.c_str());
  return 0;
}
