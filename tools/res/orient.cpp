// Turning every face outward: one winding across shared edges, then outward by signed volume.
#include <algorithm>
#include <queue>

#include "res/res.h"

namespace {

// The faces' edges sorted so that the faces sharing an edge stand together.
struct TEdgeTable {
  struct TEntry {
    uint64_t key;   // lower vertex in the high half, higher in the low
    uint32_t face;
    bool forward;   // the face runs the edge from its lower vertex to its higher
  };
  std::vector<TEntry> entries;
  std::vector<uint32_t> groupStart;  // by entry: where its edge's group begins
  std::vector<uint32_t> groupEnd;
  std::vector<uint32_t> entryOf;     // by face corner (3 f + k): its entry
};

TEdgeTable BuildEdgeTable(const std::vector<uint32_t>& indices) {
  TEdgeTable table;
  const size_t corners = indices.size();
  table.entries.reserve(corners);
  for (size_t i = 0; i < corners; ++i) {
    const uint32_t a = indices[i], b = indices[i - i % 3 + (i + 1) % 3];
    const uint32_t lo = std::min(a, b), hi = std::max(a, b);
    table.entries.push_back({uint64_t(lo) << 32 | hi, uint32_t(i / 3), a < b});
  }
  std::vector<uint32_t> order(corners);
  for (size_t i = 0; i < corners; ++i) order[i] = uint32_t(i);
  std::sort(order.begin(), order.end(), [&](uint32_t p, uint32_t q) {
    return table.entries[p].key < table.entries[q].key || (table.entries[p].key == table.entries[q].key && p < q);
  });
  std::vector<TEdgeTable::TEntry> sorted(corners);
  table.entryOf.resize(corners);
  for (size_t i = 0; i < corners; ++i) {
    sorted[i] = table.entries[order[i]];
    table.entryOf[order[i]] = uint32_t(i);
  }
  table.entries = std::move(sorted);
  table.groupStart.resize(corners);
  table.groupEnd.resize(corners);
  for (size_t i = 0; i < corners;) {
    size_t j = i;
    while (j < corners && table.entries[j].key == table.entries[i].key) ++j;
    for (size_t k = i; k < j; ++k) {
      table.groupStart[k] = uint32_t(i);
      table.groupEnd[k] = uint32_t(j);
    }
    i = j;
  }
  return table;
}

// Six times the signed volume the face spans with the point o.
double SpannedVolume(const std::vector<RPoint3d>& v, const uint32_t* c, const RPoint3d& o) {
  const RPoint3d a = {v[c[0]].x - o.x, v[c[0]].y - o.y, v[c[0]].z - o.z};
  const RPoint3d b = {v[c[1]].x - o.x, v[c[1]].y - o.y, v[c[1]].z - o.z};
  const RPoint3d d = {v[c[2]].x - o.x, v[c[2]].y - o.y, v[c[2]].z - o.z};
  return a.x * (b.y * d.z - b.z * d.y) + a.y * (b.z * d.x - b.x * d.z) + a.z * (b.x * d.y - b.y * d.x);
}

// The faces reached from `start` across shared edges, each with whether it must turn to agree
// with `start` (turn stays untouched for faces of other pieces).
std::vector<uint32_t> GrowPiece(const TEdgeTable& table, uint32_t start, std::vector<char>* pSeen,
                                std::vector<char>* pTurn) {
  std::vector<uint32_t> piece = {start};
  std::queue<uint32_t> queue;
  queue.push(start);
  (*pSeen)[start] = 1;
  while (!queue.empty()) {
    const uint32_t f = queue.front();
    queue.pop();
    for (uint32_t k = 0; k < 3; ++k) {
      const uint32_t e = table.entryOf[3 * f + k];
      const bool runs = table.entries[e].forward != bool((*pTurn)[f]);
      for (uint32_t g = table.groupStart[e]; g < table.groupEnd[e]; ++g) {
        const uint32_t other = table.entries[g].face;
        if ((*pSeen)[other]) continue;
        // Two faces agree when they run their shared edge in opposite directions.
        (*pTurn)[other] = table.entries[g].forward == runs;
        (*pSeen)[other] = 1;
        piece.push_back(other);
        queue.push(other);
      }
    }
  }
  return piece;
}

RPoint3d CornerMean(const TResMesh& mesh, const std::vector<uint32_t>& faces) {
  RPoint3d sum = {0, 0, 0};
  for (uint32_t f : faces) {
    for (int k = 0; k < 3; ++k) {
      const RPoint3d& p = mesh.vertices[mesh.indices[3 * f + k]];
      sum = {sum.x + p.x, sum.y + p.y, sum.z + p.z};
    }
  }
  const double n = 3.0 * double(faces.size());
  return {sum.x / n, sum.y / n, sum.z / n};
}

}  // namespace

TOrientReport OrientOutward(TResMesh* pMesh, bool flip) {
  TOrientReport report;
  const size_t faces = pMesh->Faces();
  const TEdgeTable table = BuildEdgeTable(pMesh->indices);
  std::vector<char> seen(faces, 0), turn(faces, 0);
  for (uint32_t start = 0; start < faces; ++start) {
    if (seen[start]) continue;
    ++report.nComponents;
    const std::vector<uint32_t> piece = GrowPiece(table, start, &seen, &turn);
    // Measured about the piece's own middle, so that an open piece is judged by its bulge.
    const RPoint3d middle = CornerMean(*pMesh, piece);
    double volume = 0;
    for (uint32_t f : piece) {
      const double v = SpannedVolume(pMesh->vertices, &pMesh->indices[3 * f], middle);
      volume += turn[f] ? -v : v;
    }
    if (volume < 0) {
      for (uint32_t f : piece) turn[f] = !turn[f];
    }
  }
  for (size_t f = 0; f < faces; ++f) {
    if (bool(turn[f]) != flip) std::swap(pMesh->indices[3 * f + 1], pMesh->indices[3 * f + 2]);
    if (turn[f]) ++report.nTurned;
  }
  return report;
}

TShapeReport AnalyseShape(const std::vector<RPoint3d>& vertices, const std::vector<uint32_t>& indices) {
  TShapeReport report;
  const size_t faces = indices.size() / 3;
  const TEdgeTable table = BuildEdgeTable(indices);
  for (size_t e = 0; e < table.entries.size(); e = table.groupEnd[e]) {
    const size_t count = table.groupEnd[e] - e;
    if (count == 1) ++report.nOpenEdges;
    if (count > 2) ++report.nCrowdedEdges;
    if (count == 2 && table.entries[e].forward == table.entries[e + 1].forward) ++report.nMisturnedEdges;
  }
  std::vector<char> seen(faces, 0), turn(faces, 0);
  for (uint32_t start = 0; start < faces; ++start) {
    if (!seen[start]) {
      ++report.nComponents;
      GrowPiece(table, start, &seen, &turn);
    }
  }
  RPoint3d middle = {0, 0, 0};
  if (faces > 0) {
    std::vector<uint32_t> all(faces);
    for (uint32_t f = 0; f < faces; ++f) all[f] = f;
    middle = CornerMean(TResMesh{vertices, indices}, all);
  }
  for (size_t f = 0; f < faces; ++f) report.rVolume += SpannedVolume(vertices, &indices[3 * f], middle) / 6;
  return report;
}
