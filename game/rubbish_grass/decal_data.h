#pragma once

#include <cmath>
#include <cstdint>

#include "datacompile/image/type_checks.h"
#include "datacompile/type/describe.h"
#include "gfx/geo/instance_proto.h"
#include "gfx/material/material.h"
#include "gfx/shader/shader.h"

// The compiled-data images of grass and rubbish: small meshes placed offline
// as many instances (decals), drawn instanced. Plain records; counts sit
// before the arrays they count.
namespace game::rubbish_grass {

// One placed instance. A, B and C go unchanged into the instance stream.
struct Decal {
  static constexpr const char* kRttiName = "game::rubbish_grass::Decal";
  template <typename F>
  static void fields(F& f) {
    f(&Decal::position, &Decal::unused0, &Decal::up, &Decal::unused1, &Decal::a, &Decal::prototype, &Decal::b,
      &Decal::c);
  }
  float position[3];
  std::uint32_t unused0;
  float up[3];  // unit length; grass bends across it
  std::uint32_t unused1;
  float a;                  // scale
  std::uint32_t prototype;  // index into the prototypes
  float b;                  // turn about up, radians
  float c;                  // tint
};

// One mesh kind with its material; decalCount is the capacity of its
// instance containers.
struct DecalPrototype {
  static constexpr const char* kRttiName = "game::rubbish_grass::DecalPrototype";
  template <typename F>
  static void fields(F& f) {
    f(&DecalPrototype::proto, &DecalPrototype::material, &DecalPrototype::decalCount,
      datacompile::runtime(&DecalPrototype::renderRecord));
  }
  gfx::InstanceProto* proto;
  gfx::Material* material;
  std::uint32_t decalCount;
  void* renderRecord;  // the importer's record for this prototype, null in the image
};

struct Decals {
  static constexpr const char* kRttiName = "game::rubbish_grass::Decals";
  template <typename F>
  static void fields(F& f) {
    f(&Decals::prototypeCount, datacompile::counted(&Decals::prototypes, &Decals::prototypeCount),
      &Decals::decalCount, datacompile::counted(&Decals::decals, &Decals::decalCount));
  }
  // An array that is counted is there: the loader lets a null one pass.
  static bool checkLinks(const Decals& decals);
  std::uint32_t prototypeCount;
  DecalPrototype* prototypes;
  std::uint32_t decalCount;
  Decal* decals;
};

// One cell of the grass grid: a sphere around its decals, which are consecutive.
struct DecalsVoxel {
  static constexpr const char* kRttiName = "game::rubbish_grass::DecalsVoxel";
  template <typename F>
  static void fields(F& f) {
    f(&DecalsVoxel::centre, &DecalsVoxel::radius, &DecalsVoxel::first, &DecalsVoxel::count, &DecalsVoxel::unused);
  }
  float centre[4];
  float radius;
  std::uint32_t first;
  std::uint32_t count;
  std::uint32_t unused;
};

// The grass grid. Cell (ix, iy, iz) is entry (iz * ny + iy) * nx + ix; the
// decals are sorted by cell.
struct DecalsVoxels {
  static constexpr const char* kRttiName = "game::rubbish_grass::DecalsVoxels";
  template <typename F>
  static void fields(F& f) {
    f(&DecalsVoxels::cellCount, datacompile::counted(&DecalsVoxels::cells, &DecalsVoxels::cellCount),
      &DecalsVoxels::decals, &DecalsVoxels::origin, &DecalsVoxels::cellSize, &DecalsVoxels::counts,
      &DecalsVoxels::margin);
  }
  // Every cell the counts name is in the array, and the sizes are numbers.
  static bool check(const DecalsVoxels& grid);
  // Every cell's decals are among the decals, and the counted arrays are there.
  static bool checkLinks(const DecalsVoxels& grid);

  std::uint32_t cellIndex(std::uint32_t ix, std::uint32_t iy, std::uint32_t iz) const {
    return (iz * counts[1] + iy) * counts[0] + ix;
  }

  std::uint32_t cellCount;
  DecalsVoxel* cells;
  Decals decals;
  float origin[3];
  float cellSize[3];
  std::uint32_t counts[3];
  float margin;  // added around a query box before cells are looked up
};

struct GrassParameters {
  static constexpr const char* kRttiName = "game::rubbish_grass::GrassParameters";
  template <typename F>
  static void fields(F& f) {
    f(&GrassParameters::recoveryEnd, &GrassParameters::hold, &GrassParameters::drawDistance,
      &GrassParameters::trampleStrength);
  }
  float recoveryEnd;  // seconds after the last touch at which a tuft is upright again
  float hold;         // seconds after the last touch during which it stays fully bent
  float drawDistance;
  float trampleStrength;
};

}  // namespace game::rubbish_grass
