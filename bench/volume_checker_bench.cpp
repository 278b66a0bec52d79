// A tick of the volume checker, 9 cars against 500 trigger volumes (boxes,
// prisms, cylinders and spheres mixed, each car inside 5 of them), beside
// Bullet's btDbvt over the volumes' bounds answering the same cars' positions,
// with the exact point test on every hit. The checker's cars stay where they
// are, so after the first tick no event is sent and both sides only answer
// where each car is.
#include <benchmark/benchmark.h>
#include <BulletCollision/BroadphaseCollision/btDbvt.h>

#include <memory>
#include <random>
#include <vector>

#include "fs/streams/file_bin_reader.h"
#include "game/volcheck/volume_checker.h"
#include "game/vmrk/volume_import.h"
#include "scene/hdl_import.h"
#include "scene/sbf_loader_fast.h"
#include "tools/levelc/volume_sections.h"

namespace {

constexpr int kCars = 9;
constexpr int kVolumes = 500;
constexpr int kInsidePerCar = 5;

levelc::VolumeItem shapeAt(int kind, float x, float z, float size) {
  levelc::VolumeItem v;
  v.name.assign(1, 'v');
  r3dBVOL& s = v.shape;
  switch (kind) {
    case 0:
      s.type = vmrk::kBox;
      s.box = {{x - size, -2, z - size}, {x + size, 4, z + size}};
      break;
    case 1:
      s.type = vmrk::kPrism;
      s.prism.base.count = 4;
      s.prism.base.v[0] = {x - size, z - size};
      s.prism.base.v[1] = {x + size, z - size};
      s.prism.base.v[2] = {x + size, z + size};
      s.prism.base.v[3] = {x - size, z + size};
      s.prism.floor = -2;
      s.prism.ceiling = 4;
      break;
    case 2:
      s.type = vmrk::kCylinder;
      s.cylinder = {{x, -2, z}, size, 6};
      break;
    default:
      s.type = vmrk::kSphere;
      s.sphere = {{x, 0, z}, size};
      break;
  }
  return v;
}

struct Car : volCheck::VolumeCheckerUnit {
  void getTransform(math::Vector4* p) override { *p = at; }
  math::Vector4 at{};
};

// The level: cars spread over a square kilometre, five volumes about each
// car and the rest scattered away from them.
struct Level {
  std::vector<levelc::VolumeItem> items;
  std::vector<math::Vector4> cars;
  Level() {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> place(-500, 500), size(3, 20);
    for (int c = 0; c < kCars; ++c) cars.push_back({-400.0f + 100.0f * c, 0.5f, 40.0f * c - 160.0f, 0});
    for (int k = 0; k < kVolumes; ++k) {
      if (k < kCars * kInsidePerCar) {
        const math::Vector4& at = cars[static_cast<std::size_t>(k / kInsidePerCar)];
        items.push_back(shapeAt(k % 4, at.x + 0.5f, at.z - 0.5f, 2 + k % kInsidePerCar));
        continue;
      }
      float x, z;
      bool near;
      do {
        x = place(random);
        z = place(random);
        near = false;
        for (const math::Vector4& at : cars) near |= (x - at.x) * (x - at.x) + (z - at.z) * (z - at.z) < 45 * 45;
      } while (near);
      items.push_back(shapeAt(k % 4, x, z, size(random)));
    }
  }
};

const Level& level() {
  static const Level l;
  return l;
}

// The checker over the level's list, imported as a scene would, with its cars registered.
struct CheckerWorld {
  std::vector<std::uint8_t> bytes = levelc::volumeListBytes(level().items);
  std::unique_ptr<fs::FILE_BIN_READER> reader{fs::FILE_BIN_READER::createOnMemory(bytes.data(), bytes.size(), false)};
  std::unique_ptr<sbf2::SBF_LOADER_FAST> loader;
  std::vector<Car> cars = std::vector<Car>(kCars);
  bool ready = false;

  CheckerWorld() {
    if (!sbf2::HDL_IMPORT_CLASS::createInstance() || !vmrk::IMPORT_VOLUME::create()) return;
    loader = std::make_unique<sbf2::SBF_LOADER_FAST>(0, 0);
    if (!vmrk::IMPORT_VOLUME::instance()->common.OnDataImport(loader.get(), 0x20002, bytes.data(), reader.get(), 0,
                                                              nullptr))
      return;
    if (!volCheck::VolumeChecker::create()) return;
    for (int c = 0; c < kCars; ++c) {
      cars[static_cast<std::size_t>(c)].at = level().cars[static_cast<std::size_t>(c)];
      volCheck::VolumeChecker::get()->registerUnit(&cars[static_cast<std::size_t>(c)]);
    }
    volCheck::VolumeChecker::get()->active = 1;
    ready = vmrk::IMPORT_VOLUME::GetVolumeCount() == kVolumes;
  }
  ~CheckerWorld() {
    cars.clear();
    volCheck::VolumeChecker::destroy();
    vmrk::IMPORT_VOLUME::destroy();
    loader.reset();
    sbf2::HDL_IMPORT_CLASS::destroyInstance();
  }
};

void BM_VolumeCheckerTick(benchmark::State& state) {
  CheckerWorld world;
  if (!world.ready) {
    state.SkipWithError("the volume list was not imported");
    return;
  }
  volCheck::VolumeChecker* checker = volCheck::VolumeChecker::get();
  checker->OnTimer(0.016f);
  for (auto _ : state) checker->OnTimer(0.016f);
  std::uint32_t inside = 0;
  for (const Car& c : world.cars) inside += c.insideVolumes().count();
  state.counters["inside"] = inside;
}
BENCHMARK(BM_VolumeCheckerTick)->Unit(benchmark::kMicrosecond);

// Collects the hits' exact answers of one car.
struct PointHits : btDbvt::ICollide {
  const r3dV* point = nullptr;
  const std::vector<r3dBVOL>* shapes = nullptr;
  std::uint32_t inside = 0;
  void Process(const btDbvtNode* leaf) override {
    const auto k = reinterpret_cast<std::uintptr_t>(leaf->data);
    if (vmrk::isPointInVolume(point, &(*shapes)[k])) ++inside;
  }
};

void BM_BulletDbvtQueries(benchmark::State& state) {
  std::vector<r3dBVOL> shapes;
  btDbvt tree;
  for (std::size_t k = 0; k < level().items.size(); ++k) {
    shapes.push_back(level().items[k].shape);
    r3dBBOX b;
    vmrk::getVolumeBounds(&shapes.back(), &b);
    tree.insert(btDbvtVolume::FromMM(btVector3(b.min.x, b.min.y, b.min.z), btVector3(b.max.x, b.max.y, b.max.z)),
                reinterpret_cast<void*>(k));
  }
  tree.optimizeTopDown();
  std::vector<r3dV> points;
  for (const math::Vector4& c : level().cars) points.push_back({c.x, c.y, c.z});
  std::uint32_t inside = 0;
  for (auto _ : state) {
    inside = 0;
    for (const r3dV& p : points) {
      PointHits hits;
      hits.point = &p;
      hits.shapes = &shapes;
      tree.collideTV(tree.m_root, btDbvtVolume::FromCR(btVector3(p.x, p.y, p.z), 0.001f), hits);
      inside += hits.inside;
    }
    benchmark::DoNotOptimize(inside);
  }
  state.counters["inside"] = inside;
}
BENCHMARK(BM_BulletDbvtQueries)->Unit(benchmark::kMicrosecond);

}  // namespace
