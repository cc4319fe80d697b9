// The import's isolation: whatever the importer does in its child process (crash, hang, grow,
// hand back nonsense), the tool gets one line of why, and a good mesh comes back whole.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <thread>

#include "res/res.h"

namespace {

// Puts z into vertex 1 alone, so passing NAN spoils exactly the point the expected reason names.
// It returns true so that a work can hand its result straight back.
bool Triangle(TResMesh* pMesh, double z) {
  pMesh->vertices = {{0, 0, 0}, {1, 0, z}, {0, 1, 0}};
  pMesh->indices = {0, 1, 2};
  return true;
}

struct TIsolationCase {
  const char* szName;
  TImportWork work;
  const char* szReason;
  bool bUnderAsan = true;  // false: the memory limit is left out of sanitizer builds
};

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAsan = true;
#else
constexpr bool kAsan = false;
#endif

TEST(ImportIsolation, WhateverTheImporterDoesComesBackAsOneLine) {
  const TIsolationCase cases[] = {
      {"an assertion that aborts", [](TResMesh*, TImportReport*, std::string*) -> bool { std::abort(); },
       "the importer crashed (signal 6)"},
      {"a loop for ever",
       [](TResMesh*, TImportReport*, std::string*) -> bool {
         // The sleep keeps the endless loop from using the processor; only the time limit of 1 s
         // ends it.
         for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
       },
       "the importer gave up after 1 s"},
      {"growing past the memory limit",
       [](TResMesh* pMesh, TImportReport*, std::string*) {
         // One request for twelve times the 256 MB limit, so it fails at once rather than after
         // slow growth.
         pMesh->vertices.resize(size_t(1) << 27);  // 3 GB of points
         return true;
       },
       "the importer ran out of memory (the limit is 256 MB)", false},
      {"a face naming a vertex that is not there",
       [](TResMesh* pMesh, TImportReport*, std::string*) {
         Triangle(pMesh, 0);
         // The last corner of face 0; with three vertices, only 0 to 2 are valid.
         pMesh->indices[2] = 526;
         return true;
       },
       "face 0 names vertex 526, but there are 3"},
      {"a point that is not finite", [](TResMesh* pMesh, TImportReport*, std::string*) { return Triangle(pMesh, NAN); },
       "vertex 1 is not a finite point"},
      {"its own reason",
       [](TResMesh*, TImportReport*, std::string* pError) {
         *pError = "not a 3D file that can be read";
         return false;
       },
       "not a 3D file that can be read"},
  };
  for (const TIsolationCase& c : cases) {
    if (kAsan && !c.bUnderAsan) continue;
    TResMesh mesh;
    TImportReport report;
    std::string error;
    // The limits, 1 s and 256 MB, are repeated in the expected reasons above, so change them
    // together.
    EXPECT_FALSE(ImportIsolated(c.work, TImportLimits{1, 256}, &mesh, &report, &error)) << c.szName;
    EXPECT_EQ(error, c.szReason) << c.szName;
    // This matters most for the bad index and the NAN, where the work had already filled its mesh
    // and returned true.
    EXPECT_TRUE(mesh.vertices.empty() && mesh.indices.empty()) << c.szName;
    // With no children left waitpid gives -1; 0 would mean one still running, and a pid one that
    // had ended unreaped.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << c.szName << ": the child is reaped";
  }
}

TEST(ImportIsolation, AGoodMeshComesBackWhole) {
  TResMesh mesh;
  TImportReport report;
  std::string error;
  const TImportWork work = [](TResMesh* pMesh, TImportReport* pReport, std::string*) {
    // 0.25 is exact in binary, so the comparison below needs no tolerance.
    Triangle(pMesh, 0.25);
    *pReport = TImportReport{2, 1, 3, 4};
    return true;
  };
  ASSERT_TRUE(ImportIsolated(work, TImportLimits{}, &mesh, &report, &error)) << error;
  // Stops the test here on a wrong size, before vertices[1] is read.
  ASSERT_EQ(mesh.vertices.size(), 3u);
  EXPECT_EQ(mesh.vertices[1].z, 0.25);
  EXPECT_EQ(mesh.indices, (std::vector<uint32_t>{0, 1, 2}));
  EXPECT_EQ(report.nMeshes, 2u);
  EXPECT_EQ(report.nSkipped, 4u);
}

}  // namespace
