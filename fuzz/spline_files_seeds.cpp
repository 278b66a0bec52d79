// Writes the seed files of the spline-file fuzz target into a folder, each
// saved by the project's own savers.
#include <cstdio>

#include "fs/drives/system.h"
#include "math/curve/curve.h"
#include "setup/spline/spline_files.h"

namespace {

curve::Curve* bezier() {
  curve::Curve* c = curve::create(curve::kBezier2, curve::kHold, curve::kRepeat);
  const curve::BezierKey2 keys[] = {{0, 0, {0, 0}, {-1, 0}, {1, 1}},
                                    {0, 1, {3, 2}, {2, 2}, {4, 1}},
                                    {1, 2, {6, 0}, {5, 0}, {7, 0}}};
  // Each key is inserted at its own index, so the curve keeps the order of the table.
  for (int i = 0; i < 3; ++i) curve::insertKey(c, &keys[i], i);
  return c;
}

// Serves both the Hermite and the polynomial seed from one table of Hermite keys. It passes -1
// where bezier() gives an index, leaving the place to insertKey; the second fields already rise,
// 0, 40, 90.
curve::Curve* timed(std::uint32_t kind) {
  curve::Curve* c = curve::create(kind, curve::kExtend, curve::kHold);
  const curve::HermiteKey keys[] = {{0, 0, 10, 1, 1}, {1, 40, 200, 0, -2}, {0, 90, 30, 0.5f, 0.5f}};
  for (const curve::HermiteKey& k : keys) curve::insertKey(c, &k, -1);
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  // The file system must exist before drives are mounted or anything is saved; a wrong argument
  // count returns before it is created.
  if (argc != 2 || !fs::System::Create(false)) return 2;
  // The target folder itself is mounted as a root, since the savers are given paths inside it.
  const char* roots[] = {argv[1]};
  fs::System::MountDrives(roots);
  std::string folder = argv[1];
  curve::Curve* b = bezier();
  curve::Curve* h = timed(curve::kHermite);
  curve::Curve* p = timed(curve::kPolynomial);
  // The first failed save skips the rest, but the result is only judged after the curves and the
  // file system have been released.
  bool ok = wcc::SaveSplineText(b, (folder + "/bezier.spl").c_str()) &&
            wcc::SaveSplineChunked(b, (folder + "/bezier.bspl").c_str()) &&
            wcc::SaveSplineChunked(h, (folder + "/hermite.bspl").c_str()) &&
            wcc::SaveSplineBytes(p, (folder + "/polynomial.bin").c_str());
  curve::destroy(b);
  curve::destroy(h);
  curve::destroy(p);
  fs::System::Destroy();
  if (!ok) std::fputs("spline_files_seeds: a save failed\n", stderr);
  return ok ? 0 : 1;
}
