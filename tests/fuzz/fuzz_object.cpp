// Fuzzes the object file reader: an accepted file holds counts and indices in range and every
// array; a refused one says why and holds nothing, with every block released and the file closed.
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "model/model.h"

using namespace vgaspin_fuzz;

namespace {

void CheckLoaded() {
  Expect(gnVertices >= 0 && gnVertices <= kMaxObjectElements, "vertex count within 0..5461");
  Expect(gnFaces >= 0 && gnFaces <= kMaxObjectElements, "face count within 0..5461");
  const void* arrays[] = {vcaObjectVertex, vcaScreenVertex, iaPaletteColor, tmFace, naFaceOrder, vcaObjectMidPoint,
                          naWorldDepth, vcaObjectNormal, naLinkIndex, saLinkArray, naLinkIndex2, saLinkArray2};
  for (const void* array : arrays) Expect(array != nullptr, "every array allocated");
  for (int16_t k = 0; k < gnVertices; ++k) {
    const RVector3 v = vcaObjectVertex[k];
    Expect(v.x - v.x == 0 && v.y - v.y == 0 && v.z - v.z == 0, "finite coordinates");
  }
  for (int16_t k = 0; k < gnFaces; ++k) {
    const TFace f = tmFace[k];
    for (int16_t index : {f.a, f.b, f.c}) Expect(index >= 0 && index < gnVertices, "face index names a vertex");
  }
}

void CheckRefused(const std::string& message) {
  Expect(message.rfind("error (3) - bad object file '", 0) == 0 || message == "error (2) - out of conventional memory",
         "a refusal says why");
  Expect(gnVertices == 0 && gnFaces == 0, "a refusal leaves both counts 0");
  Expect(vcaObjectVertex == nullptr && tmFace == nullptr && saLinkArray2 == nullptr, "a refusal holds no array");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* path = WriteInput(data, size);
  const int freeFd = LowestFreeDescriptor();
  FILE* file = std::fopen(path, "rt");
  if (!file) Fail("fopen");
  std::string message;
  message.reserve(1024);  // longer than any message: its growth is not counted as left behind
  gnLiveBlocks = 0;
  gbCounting = true;
  const bool bLoaded = ReadODF(file, "object.res", &message);
  gbCounting = false;
  std::fclose(file);
  Expect(LowestFreeDescriptor() == freeFd, "the file closed");
  if (bLoaded) {
    CheckLoaded();
    gbCounting = true;
    UnloadODF();
    gbCounting = false;
  } else {
    CheckRefused(message);
  }
  Expect(gnLiveBlocks == 0, "every block released");
  return 0;
}
