// Centring and scaling the mesh so that the program's projection keeps it inside the band.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "engine/engine.h"
#include "res/res.h"

namespace {

// TransformVerticesEx divides by the depth less 20 and scales rows by 240 over it: a sphere of
// radius R about the origin, seen from kCameraDistance + 20, reaches 240 R / sqrt(D^2 - R^2) rows.
constexpr double kEyeDistance = double(kCameraDistance) + 20.0;
constexpr double kRowScale = 240.0;
// What the file's rounding and the float matrices may add to a sphere fitted exactly.
constexpr double kFitMargin = 1e-4;
constexpr int kTurnSteps = 16;  // per axis: 4096 rotations
constexpr double kTwoPi = 6.283185307179586;

RPoint3d Minus(const RPoint3d& a, const RPoint3d& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double Dot(const RPoint3d& a, const RPoint3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

struct TBall {
  RPoint3d centre;
  double r2;  // squared radius; negative for the empty ball
};

// The smallest ball with all n support points on its surface, in their affine hull. False when
// they are (nearly) affinely dependent.
bool BallThrough(const RPoint3d* support, int n, TBall* pBall) {
  if (n == 0) {
    *pBall = {{0, 0, 0}, -1};
    return true;
  }
  RPoint3d v[3];
  double a[3][4] = {};  // 2 v_i . v_j lambda_j = v_i . v_i
  const int m = n - 1;
  for (int i = 0; i < m; ++i) v[i] = Minus(support[i + 1], support[0]);
  double scale = 0;  // the pivots are judged against the points' own size
  for (int i = 0; i < m; ++i) {
    for (int j = 0; j < m; ++j) a[i][j] = 2 * Dot(v[i], v[j]);
    a[i][m] = Dot(v[i], v[i]);
    scale = std::max(scale, a[i][m]);
  }
  for (int col = 0; col < m; ++col) {
    int pivot = col;
    for (int r = col + 1; r < m; ++r)
      if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
    if (!(std::fabs(a[pivot][col]) > 1e-12 * scale)) return false;
    std::swap(a[pivot], a[col]);
    for (int r = 0; r < m; ++r) {
      if (r == col) continue;
      const double f = a[r][col] / a[col][col];
      for (int c = col; c <= m; ++c) a[r][c] -= f * a[col][c];
    }
  }
  RPoint3d centre = support[0];
  for (int i = 0; i < m; ++i) {
    const double lambda = a[i][m] / a[i][i];
    centre = {centre.x + lambda * v[i].x, centre.y + lambda * v[i].y, centre.z + lambda * v[i].z};
  }
  const RPoint3d r = Minus(centre, support[0]);
  *pBall = {centre, Dot(r, r)};
  return true;
}

bool Outside(const TBall& ball, const RPoint3d& p) {
  const RPoint3d d = Minus(p, ball.centre);
  return Dot(d, d) > ball.r2 * (1 + 1e-12);
}

// Welzl's algorithm with move to front: the points before `end` that lie outside the ball of the
// support set join it in turn. The depth is at most four calls.
void MoveToFrontBall(std::vector<RPoint3d>* pPoints, size_t end, RPoint3d* support, int n, TBall* pBall) {
  BallThrough(support, n, pBall);
  if (n == 4) return;
  for (size_t i = 0; i < end; ++i) {
    if (!Outside(*pBall, (*pPoints)[i])) continue;
    support[n] = (*pPoints)[i];
    TBall trial;
    if (!BallThrough(support, n + 1, &trial)) continue;  // the final radius covers it anyway
    MoveToFrontBall(pPoints, i, support, n + 1, pBall);
    std::rotate(pPoints->begin(), pPoints->begin() + long(i), pPoints->begin() + long(i) + 1);
  }
}

}  // namespace

RSphere BoundingSphere(const std::vector<RPoint3d>& points) {
  if (points.empty()) return {{0, 0, 0}, 0};
  std::vector<RPoint3d> shuffled = points;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(12345));  // fixed: the same file each run
  RPoint3d support[4];
  TBall ball;
  MoveToFrontBall(&shuffled, shuffled.size(), support, 0, &ball);
  double r2 = 0;
  for (const RPoint3d& p : points) r2 = std::max(r2, Dot(Minus(p, ball.centre), Minus(p, ball.centre)));
  return {ball.centre, std::sqrt(r2)};
}

double FitRadius(double fill) {
  const double t = fill * kBandReach * (1 - kFitMargin) / kRowScale;  // tangent of the reach
  return kEyeDistance * t / std::sqrt(1 + t * t);
}

double SphereFill(double radius) {
  if (radius >= kEyeDistance) return INFINITY;
  return kRowScale * radius / std::sqrt(kEyeDistance * kEyeDistance - radius * radius) / kBandReach;
}

double TBandExtent::Reach() const {
  if (nBottom < 0) return 0;
  return std::max(nBottom + 1 - kCentreRow, kCentreRow - nTop) / kBandReach;
}

std::vector<RVector3> AsWritten(const std::vector<RPoint3d>& points) {
  std::vector<RVector3> written;
  written.reserve(points.size());
  char text[64];
  auto read = [&](double v) {
    std::snprintf(text, sizeof text, "%.3f", v);
    return std::strtof(text, nullptr);
  };
  for (const RPoint3d& p : points) written.push_back({read(p.x), read(p.y), read(p.z)});
  return written;
}

TBandExtent MeasureBand(const std::vector<RVector3>& points) {
  // The program's camera, built as it builds it; the matrices are put back afterwards.
  const float distance = grXDistance;
  RMatrix4 saved[6];
  RMatrix4* const matrices[6] = {&mxSpin, &mxRotation, &mxTranslation, &mxObject, &mxCamera, &mxEye};
  for (int i = 0; i < 6; ++i) CopyMatrix(saved[i], *matrices[i]);
  grXDistance = kCameraDistance;
  SetupMatrices();

  TBandExtent extent;
  std::vector<NVector2> screen(std::min<size_t>(points.size(), kResMaxVertices));
  for (int i = 0; i < kTurnSteps; ++i) {
    for (int j = 0; j < kTurnSteps; ++j) {
      for (int k = 0; k < kTurnSteps; ++k) {
        // Offset from the axes so that no turn is only a quarter turn.
        const float ax = float(kTwoPi * (i + 0.31) / kTurnSteps), ay = float(kTwoPi * (j + 0.57) / kTurnSteps),
                    az = float(kTwoPi * (k + 0.13) / kTurnSteps);
        RMatrix4 eye;
        CalculateRotationMatrix(eye, ax, ay, az);
        MultiplyMatrix(eye, mxCamera);
        for (size_t first = 0; first < points.size(); first += screen.size()) {
          const size_t count = std::min(screen.size(), points.size() - first);
          TransformVerticesEx(points.data() + first, eye, screen.data(), int16_t(count));
          for (size_t p = 0; p < count; ++p) {
            extent.nTop = std::min<int>(extent.nTop, screen[p].y);
            extent.nBottom = std::max<int>(extent.nBottom, screen[p].y);
            extent.nLeft = std::min<int>(extent.nLeft, screen[p].x);
            extent.nRight = std::max<int>(extent.nRight, screen[p].x);
          }
        }
        ++extent.nRotations;
      }
    }
  }
  for (int i = 0; i < 6; ++i) CopyMatrix(*matrices[i], saved[i]);
  grXDistance = distance;
  return extent;
}

TFitReport FitIntoBand(TResMesh* pMesh, double fill) {
  TFitReport report;
  report.sphere = BoundingSphere(pMesh->vertices);
  report.rScale = report.sphere.radius > 0 ? FitRadius(fill) / report.sphere.radius : 1.0;
  const std::vector<RPoint3d> original = pMesh->vertices;
  for (int attempt = 0; attempt < 50; ++attempt) {
    for (size_t i = 0; i < original.size(); ++i) {
      const RPoint3d d = Minus(original[i], report.sphere.centre);
      pMesh->vertices[i] = {d.x * report.rScale, d.y * report.rScale, d.z * report.rScale};
    }
    report.extent = MeasureBand(AsWritten(pMesh->vertices));
    if (report.extent.Inside()) break;
    report.rScale *= 0.995;  // the sphere's bound should hold; a turn that proves it wrong wins
  }
  return report;
}
