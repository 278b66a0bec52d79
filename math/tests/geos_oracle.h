/*
 * Wraps GEOS points, segments, polygons and outlines so that tests can ask for containment,
 * distance and area. Each Geom frees its geometry through the context handle of the oracle that
 * made it. The oracle must therefore outlive its Geoms.
 */
#pragma once

#include <geos_c.h>

#include "math/r3d/records.h"

// A thin owner of GEOS geometries: the independent oracle of the 2D tests.
class GeosOracle {
 public:
  class Geom {
   public:
    Geom(GEOSContextHandle_t h, GEOSGeometry* g) : h_(h), g_(g) {}
    // Clearing the source leaves one owner, so the geometry is destroyed once.
    Geom(Geom&& o) noexcept : h_(o.h_), g_(o.g_) { o.g_ = nullptr; }
    Geom(const Geom&) = delete;
    Geom& operator=(const Geom&) = delete;
    ~Geom() {
      if (g_) GEOSGeom_destroy_r(h_, g_);
    }
    GEOSGeometry* get() const { return g_; }

   private:
    GEOSContextHandle_t h_;
    GEOSGeometry* g_;
  };

  GeosOracle() : h_(GEOS_init_r()) {}
  ~GeosOracle() { GEOS_finish_r(h_); }
  GeosOracle(const GeosOracle&) = delete;
  GeosOracle& operator=(const GeosOracle&) = delete;

  Geom point(r2dV p) const { return {h_, GEOSGeom_createPointFromXY_r(h_, p.x, p.y)}; }

  Geom segment(r2dV a, r2dV b) const {
    GEOSCoordSequence* s = GEOSCoordSeq_create_r(h_, 2, 2);
    GEOSCoordSeq_setXY_r(h_, s, 0, a.x, a.y);
    GEOSCoordSeq_setXY_r(h_, s, 1, b.x, b.y);
    // The line string takes over the sequence, so it is not freed here; polygons own their ring in
    // the same way.
    return {h_, GEOSGeom_createLineString_r(h_, s)};
  }

  Geom polygon(const r2dPOLY& p) const { return {h_, GEOSGeom_createPolygon_r(h_, ring(p), nullptr, 0)}; }
  // The boundary curve alone: a point inside the polygon is at distance 0 from the polygon but not
  // from its outline.
  Geom outline(const r2dPOLY& p) const { return {h_, ring(p)}; }

  // GEOS returns 2 on an error, which counts as false here. A point on the boundary is not
  // contained.
  bool contains(const Geom& area, const Geom& g) const { return GEOSContains_r(h_, area.get(), g.get()) == 1; }

  double distance(const Geom& a, const Geom& b) const {
    double d = -1;
    GEOSDistance_r(h_, a.get(), b.get(), &d);
    return d;
  }

  double intersectionArea(const Geom& a, const Geom& b) const {
    Geom i(h_, GEOSIntersection_r(h_, a.get(), b.get()));
    double area = -1;
    GEOSArea_r(h_, i.get(), &area);
    return area;
  }

  double area(const Geom& a) const {
    double area = -1;
    GEOSArea_r(h_, a.get(), &area);
    return area;
  }

 private:
  GEOSGeometry* ring(const r2dPOLY& p) const {
    GEOSCoordSequence* s = GEOSCoordSeq_create_r(h_, static_cast<unsigned>(p.count + 1), 2);
    // The modulo repeats the first vertex to close the ring: with 4 vertices the indices are 0, 1,
    // 2, 3, 0. The count must be above zero.
    for (int i = 0; i <= p.count; ++i) GEOSCoordSeq_setXY_r(h_, s, static_cast<unsigned>(i), p.v[i % p.count].x, p.v[i % p.count].y);
    return GEOSGeom_createLinearRing_r(h_, s);
  }

  GEOSContextHandle_t h_;
};
