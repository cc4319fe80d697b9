// Welding a mesh's corners by position: one vertex per cell of a fine grid, and the faces that
// welding makes undrawable or doubled dropped. Built into vgaspin-res and into the page's
// converter alike, so that both number the vertices the same way.
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "res/res.h"

namespace {

constexpr double kWeldCell = 1.0 / (1 << 20);

bool Finite(const RPoint3d& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

bool HasArea(const RPoint3d& a, const RPoint3d& b, const RPoint3d& c) {
  const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
  const double vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
  const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
  return nx != 0 || ny != 0 || nz != 0;
}

struct TKeyHash {
  size_t operator()(const TWeldKey& k) const {
    // The cells of a mesh are small numbers on each axis: mixing them with large odd factors
    // spreads neighbouring cells over the table.
    uint64_t h = uint64_t(k[0]) * 0x9E3779B97F4A7C15ull;
    h ^= uint64_t(k[1]) * 0xC2B2AE3D27D4EB4Full + (h >> 29);
    h ^= uint64_t(k[2]) * 0x165667B19E3779F9ull + (h >> 32);
    return size_t(h ^ (h >> 31));
  }
};

}  // namespace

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

std::vector<TWeldKey> WeldKeys(const std::vector<RPoint3d>& vertices, const std::vector<bool>& far) {
  // Corners weld when they lie in one cell of a grid a millionth of the bulk of the mesh's size:
  // files that compute a seam twice rarely give the same bits, and no one sees a millionth.
  double low[3] = {INFINITY, INFINITY, INFINITY}, high[3] = {-INFINITY, -INFINITY, -INFINITY};
  for (size_t i = 0; i < vertices.size(); ++i) {
    const RPoint3d& p = vertices[i];
    if (!Finite(p) || far[i]) continue;
    const double c[3] = {p.x, p.y, p.z};
    for (int k = 0; k < 3; ++k) {
      low[k] = std::min(low[k], c[k]);
      high[k] = std::max(high[k], c[k]);
    }
  }
  const double size = std::max({high[0] - low[0], high[1] - low[1], high[2] - low[2]});
  const double cell = size > 0 && std::isfinite(size) ? size * kWeldCell : 1.0;
  std::vector<TWeldKey> keys(vertices.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    const RPoint3d& p = vertices[i];
    // A corner that is not finite, or far off, keeps a cell of its own (the former's faces drop
    // out in the weld).
    keys[i] = Finite(p) && !far[i] ? TWeldKey{std::llround((p.x - low[0]) / cell), std::llround((p.y - low[1]) / cell),
                                              std::llround((p.z - low[2]) / cell)}
                                   : TWeldKey{-1, -1, int64_t(i)};
  }
  return keys;
}

size_t RemapByKey(const std::vector<TWeldKey>& keys, const std::vector<uint32_t>& indices,
                  std::vector<uint32_t>* pRemap) {
  pRemap->assign(keys.size(), UINT32_MAX);
  std::unordered_map<TWeldKey, uint32_t, TKeyHash> first;  // a key's new number
  first.reserve(keys.size());
  uint32_t next = 0;
  for (const uint32_t index : indices) {
    uint32_t& number = (*pRemap)[index];
    if (number != UINT32_MAX) continue;
    const auto [at, added] = first.try_emplace(keys[index], next);
    number = at->second;
    next += added;
  }
  return next;
}

size_t WeldVertices(TResMesh* pMesh, size_t* pDropped, bool cancelOpposites, std::vector<size_t>* pFarOff) {
  const std::vector<bool> far = FarOffVertices(pMesh->vertices);
  if (pFarOff) {
    pFarOff->clear();
    for (size_t i = 0; i < far.size(); ++i) {
      if (far[i]) pFarOff->push_back(i);
    }
  }
  std::vector<uint32_t> remap;
  const size_t welded = RemapByKey(WeldKeys(pMesh->vertices, far), pMesh->indices, &remap);
  // Of the corners that weld, the last in the file gives the vertex its position (as the
  // vertex buffers of meshoptimizer's remapping are filled, which the tool used before).
  std::vector<RPoint3d> vertices(welded);
  for (size_t i = 0; i < remap.size(); ++i) {
    if (remap[i] != UINT32_MAX) vertices[remap[i]] = pMesh->vertices[i];
  }
  for (uint32_t& index : pMesh->indices) index = remap[index];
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
