/*
 * Computes a 2D convex hull with GEOS, so that hull code can be compared with an independent
 * result. The points become one multipoint, GEOS returns its hull, and the corners are copied out
 * before the geometries are freed. Only x and y are used.
 */
#pragma once

#include <geos_c.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "math/types/vector4.h"

// GEOS as an independent convex hull: the hull's vertices as (x, y) pairs,
// without the ring's closing repeat.
namespace testing_math {

class GeosHull {
 public:
  GeosHull() : ctx_(GEOS_init_r()) {}
  ~GeosHull() { GEOS_finish_r(ctx_); }
  // The destructor finishes the context, so a copy would finish it twice.
  GeosHull(const GeosHull&) = delete;
  GeosHull& operator=(const GeosHull&) = delete;

  std::vector<std::pair<double, double>> vertices(const std::vector<math::Vector4>& points) {
    std::vector<GEOSGeometry*> geoms;
    for (const math::Vector4& p : points) geoms.push_back(GEOSGeom_createPointFromXY_r(ctx_, p.x, p.y));
    // The collection takes ownership of the points, so destroying it later frees them too.
    GEOSGeometry* multi =
        GEOSGeom_createCollection_r(ctx_, GEOS_MULTIPOINT, geoms.data(), static_cast<unsigned>(geoms.size()));
    GEOSGeometry* hull = GEOSConvexHull_r(ctx_, multi);
    std::vector<std::pair<double, double>> out;
    const GEOSCoordSequence* seq = nullptr;
    bool closed = false;
    // Points in one line give a line string and coincident ones a single point; neither repeats
    // its first vertex.
    switch (GEOSGeomTypeId_r(ctx_, hull)) {
      case GEOS_POLYGON:
        seq = GEOSGeom_getCoordSeq_r(ctx_, GEOSGetExteriorRing_r(ctx_, hull));
        closed = true;
        break;
      case GEOS_LINESTRING:
      case GEOS_POINT:
        seq = GEOSGeom_getCoordSeq_r(ctx_, hull);
        break;
      default:
        break;
    }
    if (seq) {
      unsigned size = 0;
      GEOSCoordSeq_getSize_r(ctx_, seq, &size);
      if (closed && size > 0) --size;
      for (unsigned i = 0; i < size; ++i) {
        double x, y;
        GEOSCoordSeq_getXY_r(ctx_, seq, i, &x, &y);
        out.emplace_back(x, y);
      }
    }
    // The sequence belongs to the hull, so it must be read before this.
    GEOSGeom_destroy_r(ctx_, hull);
    GEOSGeom_destroy_r(ctx_, multi);
    return out;
  }

 private:
  GEOSContextHandle_t ctx_;
};

}  // namespace testing_math
