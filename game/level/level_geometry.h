#pragma once

#include "datacompile/type/describe.h"
#include "datamng/ext_pointer_data.h"

namespace game {

// The vertex and index data a level mesh's entities draw from: a data file
// beside the scene whose root block is a gfx::geo::GeometryBuffer, named in
// the mesh's image. A scene section carries no handles of named data, so the
// record binds its own when it loads; the entities' geometry handles point
// at it. Its image block goes first, before the entities' passes read it.
struct LevelGeometry {
  static constexpr const char* kRttiName = "game::LevelGeometry";
  template <typename F>
  static void fields(F& f) {
    f(&LevelGeometry::handle, &LevelGeometry::name);
  }
  static constexpr unsigned kPassBit = 0;
  static void pass(LevelGeometry* geometry);

  datamng::ExtPointerData handle;
  const char* name = nullptr;
};

}  // namespace game
