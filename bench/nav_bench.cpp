// Path queries on a generated walkable area, ours beside Detour's on the same
// polygons: about 2,000 hexagons on a 0.01 lattice with holes, one Detour tile
// whose neighbours come from the build mesh's twins. Each pair is first a
// pair of points both meshes see alike; our findPath (smallest class) runs
// against Detour's findNearestPoly twice, findPath and findStraightPath.
// Then the build of that area by navbuild beside Recast's whole build of the
// same hexagons (as triangles) into a Detour tile, rounds interleaved.
#include <DetourAlloc.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <memory>
#include <random>
#include <vector>

#include "scene/hdl_import.h"
#include "fs/streams/file_bin_reader.h"
#include "nav/nav_mesh.h"
#include "nav/navgrh/polygon_mesh.h"
#include "nav/tests/hex_area.h"
#include "tools/navbuild/nav_build.h"
#include "malloc_counter.h"

namespace {

constexpr float kLattice = navtest::kHexLattice;  // Detour's cell size: every corner lies on it
constexpr float kRadius = 0.05f;                    // our smallest class; Detour's mesh is not eroded
constexpr int kPairs = 1000;
constexpr int kMaxPolygons = 2048, kMaxStraight = 256;

// The area as navbuild's source.
tools::navbuild::NavSource area() {
  navtest::Source hexagons = navtest::hexArea();
  tools::navbuild::NavSource s;
  s.points = hexagons.points;
  s.polygons = hexagons.rings;
  s.polygonPlaces.assign(s.polygons.size(), "area");
  s.classes = {kRadius, 0.5f};
  s.cellX = s.cellZ = 4;
  return s;
}

// Our side: the area built, written and loaded back through the importer.
class Ours {
 public:
  explicit Ours(const tools::navbuild::NavSource& source) {
    std::string error;
    if (!build_.build(source, &error) || !build_.write(&section_, &error)) std::abort();
    if (!sbf2::HDL_IMPORT_CLASS::createInstance() || !nav::NavMesh::create()) std::abort();
    reader_.reset(fs::FILE_BIN_READER::createOnMemory(section_.data(), section_.size(), false));
    if (!nav::NavMesh::get()->OnDataImport(nullptr, nav::NavMesh::kVersion, section_.data(), reader_.get(), 0,
                                           nullptr))
      std::abort();
    data_ = nav::NavMesh::get()->data();
    cls_ = data_->visibilityGraph->selectRadiusClass(kRadius);
  }
  ~Ours() {
    nav::NavMesh::get()->OnRelease(nullptr, nav::NavMesh::kVersion, section_.data(), reader_.get(), 0);
    nav::NavMesh::destroy();
    sbf2::HDL_IMPORT_CLASS::destroyInstance();
  }
  // The path's length, or -1.
  float query(const r3dV& from, const r3dV& to) {
    if (!data_->findPath(from, to, cls_, false, &path_)) return -1;
    return path_.length;
  }
  // Folds the last path's points into h.
  void fold(std::uint64_t* h) const {
    for (std::int32_t i = 0; i < path_.count; ++i) {
      const float v[3] = {path_.points[i].x, path_.points[i].y, path_.points[i].z};
      std::uint32_t bits[3];
      std::memcpy(bits, v, sizeof bits);
      for (std::uint32_t b : bits) *h = (*h ^ b) * 1099511628211ull;
      *h = (*h ^ static_cast<std::uint32_t>(path_.points[i].node)) * 1099511628211ull;
    }
  }
  nav::navgrh::NavigationGraph& graph() { return *data_->navigationGraph; }

 private:
  tools::navbuild::NavBuild build_;
  datacompile::ImageBuffer section_;
  std::unique_ptr<fs::FILE_BIN_READER> reader_;
  nav::NavigationData* data_ = nullptr;
  nav::visgrh::RadiusClass cls_;
  nav::StraightPath path_;
};

// Detour's side: one tile of the same polygons.
class Detour {
 public:
  explicit Detour(const tools::navbuild::NavSource& source) {
    r3dV lo, hi;
    source.bounds(&lo, &hi);
    std::vector<unsigned short> verts, polys;
    for (const r3dV& p : source.points) {
      verts.push_back(static_cast<unsigned short>(std::lround((p.x - lo.x) / kLattice)));
      verts.push_back(static_cast<unsigned short>(std::lround(1 / kLattice)));  // y = 0
      verts.push_back(static_cast<unsigned short>(std::lround((p.z - lo.z) / kLattice)));
    }
    std::vector<std::int32_t> counts, indices;
    for (const auto& ring : source.polygons) {
      counts.push_back(static_cast<std::int32_t>(ring.size()));
      indices.insert(indices.end(), ring.begin(), ring.end());
    }
    nav::navgrh::PolygonMesh mesh;
    if (!mesh.buildFromPolygons(source.pointCount(), source.polygonCount(), counts.data(),
                                static_cast<std::int32_t>(indices.size()), indices.data()))
      std::abort();
    // Half-edges run the polygons' corners in order: 6 a polygon here.
    for (std::int32_t p = 0; p < source.polygonCount(); ++p) {
      for (int k = 0; k < 6; ++k) polys.push_back(static_cast<unsigned short>(source.polygons[p][k]));
      for (int k = 0; k < 6; ++k) {
        const auto& h = mesh.halfEdges[6 * p + k];
        if (h.vertex != source.polygons[p][k]) std::abort();
        polys.push_back(h.twin < 0 ? 0xFFFF : static_cast<unsigned short>(mesh.faceOfHalfEdge(h.twin)));
      }
    }
    std::vector<unsigned short> flags(counts.size(), 1);
    std::vector<unsigned char> areas(counts.size(), 0);
    dtNavMeshCreateParams params{};
    params.verts = verts.data();
    params.vertCount = source.pointCount();
    params.polys = polys.data();
    params.polyFlags = flags.data();
    params.polyAreas = areas.data();
    params.polyCount = source.polygonCount();
    params.nvp = 6;
    params.bmin[0] = lo.x, params.bmin[1] = -1, params.bmin[2] = lo.z;
    params.bmax[0] = hi.x, params.bmax[1] = 1, params.bmax[2] = hi.z;
    params.walkableHeight = 2;
    params.walkableRadius = kRadius;
    params.walkableClimb = 0.5f;
    params.cs = kLattice;
    params.ch = kLattice;
    params.buildBvTree = true;
    unsigned char* data = nullptr;
    int size = 0;
    if (!dtCreateNavMeshData(&params, &data, &size)) std::abort();
    mesh_ = dtAllocNavMesh();
    if (dtStatusFailed(mesh_->init(data, size, DT_TILE_FREE_DATA))) std::abort();
    query_ = dtAllocNavMeshQuery();
    if (dtStatusFailed(query_->init(mesh_, 4096))) std::abort();
  }
  ~Detour() {
    dtFreeNavMeshQuery(query_);
    dtFreeNavMesh(mesh_);
  }
  float query(const r3dV& from, const r3dV& to) {
    const float extents[3] = {0.5f, 1, 0.5f}, a[3] = {from.x, from.y, from.z}, b[3] = {to.x, to.y, to.z};
    float na[3], nb[3], straight[3 * kMaxStraight];
    dtPolyRef ra = 0, rb = 0, polys[kMaxPolygons], refs[kMaxStraight];
    unsigned char flags[kMaxStraight];
    int n = 0, m = 0;
    if (dtStatusFailed(query_->findNearestPoly(a, extents, &filter_, &ra, na)) ||
        dtStatusFailed(query_->findNearestPoly(b, extents, &filter_, &rb, nb)) || !ra || !rb)
      return -1;
    dtStatus s = query_->findPath(ra, rb, na, nb, &filter_, polys, &n, kMaxPolygons);
    if (dtStatusFailed(s) || dtStatusDetail(s, DT_PARTIAL_RESULT) || n == 0) return -1;
    if (dtStatusFailed(query_->findStraightPath(na, nb, polys, n, straight, flags, refs, &m, kMaxStraight))) return -1;
    float length = 0;
    for (int i = 1; i < m; ++i)
      length += std::hypot(straight[3 * i] - straight[3 * i - 3], straight[3 * i + 2] - straight[3 * i - 1]);
    return length;
  }

 private:
  dtNavMesh* mesh_ = nullptr;
  dtNavMeshQuery* query_ = nullptr;
  dtQueryFilter filter_;
};

struct Pair {
  r3dV from, to;
};

// Random points near the centres of random connected hexagons, so both
// meshes put them in the same polygon.
std::vector<Pair> pairs(const tools::navbuild::NavSource& source, nav::navgrh::NavigationGraph& graph) {
  std::mt19937 random(63);
  std::uniform_int_distribution<std::int32_t> pick(0, source.polygonCount() - 1);
  std::uniform_real_distribution<float> offset(-0.4f, 0.4f);
  auto centre = [&](std::int32_t p) {
    r3dV c{};
    for (std::int32_t i : source.polygons[static_cast<std::size_t>(p)]) c.x += source.point(i).x, c.z += source.point(i).z;
    return r3dV{c.x / 6 + offset(random), 0, c.z / 6 + offset(random)};
  };
  std::vector<Pair> out;
  while (out.size() < kPairs) {
    std::int32_t a = pick(random), b = pick(random);
    if (a != b && graph.polygonsConnected(a, b)) out.push_back({centre(a), centre(b)});
  }
  return out;
}

double percentile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1))];
}

// The thread's own CPU time in microseconds: other programs' load on a shared
// machine does not land in one query's figure.
double threadMicros() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// Every iteration runs the 1,000 pairs through both; per-query CPU times
// give the percentiles.
void BM_PathQueriesBesideDetour(benchmark::State& state) {
  tools::navbuild::NavSource source = area();
  Ours ours(source);
  Detour detour(source);
  std::vector<Pair> work = pairs(source, ours.graph());
  std::vector<double> ourTimes, theirTimes;
  double ourLength = 0, theirLength = 0;
  std::uint64_t ourAllocs = 0, theirAllocs = 0;
  long failed = 0, queries = 0;
  std::uint64_t checksum = 14695981039346656037ull;
  bool first = true;
  for (auto _ : state) {
    for (const Pair& p : work) {
      std::uint64_t m0 = memtest::mallocCount();
      double t0 = threadMicros();
      float a = ours.query(p.from, p.to);
      double t1 = threadMicros();
      std::uint64_t m1 = memtest::mallocCount();
      float b = detour.query(p.from, p.to);
      double t2 = threadMicros();
      std::uint64_t m2 = memtest::mallocCount();
      // The first round's paths only, outside both timings.
      if (first && a >= 0) ours.fold(&checksum);
      ourTimes.push_back(t1 - t0);
      theirTimes.push_back(t2 - t1);
      ourAllocs += m1 - m0;
      theirAllocs += m2 - m1;
      ++queries;
      if (a < 0 || b < 0) {
        ++failed;
        continue;
      }
      ourLength += a;
      theirLength += b;
    }
    first = false;
  }
  double ourP50 = percentile(ourTimes, 0.5), ourP99 = percentile(ourTimes, 0.99);
  double theirP50 = percentile(theirTimes, 0.5), theirP99 = percentile(theirTimes, 0.99);
  state.counters["ours_p50_us"] = ourP50;
  state.counters["ours_p99_us"] = ourP99;
  state.counters["detour_p50_us"] = theirP50;
  state.counters["detour_p99_us"] = theirP99;
  state.counters["p50_ratio"] = ourP50 / theirP50;
  state.counters["p99_ratio"] = ourP99 / theirP99;
  state.counters["length_ratio"] = ourLength / theirLength;
  state.counters["ours_allocs_per_query"] = static_cast<double>(ourAllocs) / static_cast<double>(queries);
  state.counters["detour_allocs_per_query"] = static_cast<double>(theirAllocs) / static_cast<double>(queries);
  state.counters["failed_queries"] = static_cast<double>(failed) / static_cast<double>(state.iterations());
  state.counters["polygons"] = source.polygonCount();
  state.counters["vertices"] = source.pointCount();
  // The same figure before and after a change: the first round's paths are
  // bit for bit the same.
  state.counters["ours_paths_hash"] = static_cast<double>(checksum % 1000000007ull);
}
BENCHMARK(BM_PathQueriesBesideDetour)->Unit(benchmark::kMillisecond);

// Recast's build of the area at cell size cs: the hexagons as triangle fans
// rasterised, filtered, eroded by the smallest class, partitioned, traced
// and polygonised, then made into one Detour tile; false when a step fails.
bool recastBuild(const tools::navbuild::NavSource& source, float cs, int* polygons) {
  std::vector<float> verts;
  for (const r3dV& p : source.points) verts.insert(verts.end(), {p.x, p.y, p.z});
  std::vector<int> tris;
  for (const auto& ring : source.polygons)
    for (std::size_t k = 1; k + 1 < ring.size(); ++k) {
      // Clockwise over x and z faces up for Recast too.
      tris.insert(tris.end(), {ring[0], ring[k], ring[k + 1]});
    }
  const int nv = source.pointCount(), nt = static_cast<int>(tris.size() / 3);
  r3dV lo, hi;
  source.bounds(&lo, &hi);
  rcConfig cfg{};
  cfg.cs = cs;
  cfg.ch = 0.05f;
  cfg.walkableSlopeAngle = 45;
  cfg.walkableHeight = static_cast<int>(std::ceil(2 / cfg.ch));
  cfg.walkableClimb = static_cast<int>(std::floor(0.5f / cfg.ch));
  cfg.walkableRadius = static_cast<int>(std::ceil(kRadius / cs));
  cfg.maxEdgeLen = static_cast<int>(12 / cs);
  cfg.maxSimplificationError = 1.3f;
  cfg.minRegionArea = 8 * 8;
  cfg.mergeRegionArea = 20 * 20;
  cfg.maxVertsPerPoly = 6;
  cfg.detailSampleDist = 6 * cs;
  cfg.detailSampleMaxError = cfg.ch;
  const float bmin[3] = {lo.x, -1, lo.z}, bmax[3] = {hi.x, 1, hi.z};
  rcVcopy(cfg.bmin, bmin);
  rcVcopy(cfg.bmax, bmax);
  rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);
  rcContext ctx(false);
  rcHeightfield* solid = rcAllocHeightfield();
  rcCompactHeightfield* chf = rcAllocCompactHeightfield();
  rcContourSet* cset = rcAllocContourSet();
  rcPolyMesh* pmesh = rcAllocPolyMesh();
  rcPolyMeshDetail* dmesh = rcAllocPolyMeshDetail();
  std::vector<unsigned char> areas(static_cast<std::size_t>(nt), 0);
  bool ok = rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch);
  if (ok) {
    rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, verts.data(), nv, tris.data(), nt, areas.data());
    ok = rcRasterizeTriangles(&ctx, verts.data(), nv, tris.data(), areas.data(), nt, *solid, cfg.walkableClimb);
  }
  if (ok) {
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);
    ok = rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf) &&
         rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf) && rcBuildDistanceField(&ctx, *chf) &&
         rcBuildRegions(&ctx, *chf, 0, cfg.minRegionArea, cfg.mergeRegionArea) &&
         rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset) &&
         rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pmesh) &&
         rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *dmesh);
  }
  unsigned char* data = nullptr;
  int size = 0;
  if (ok) {
    std::vector<unsigned short> flags(static_cast<std::size_t>(pmesh->npolys), 1);
    dtNavMeshCreateParams params{};
    params.verts = pmesh->verts;
    params.vertCount = pmesh->nverts;
    params.polys = pmesh->polys;
    params.polyAreas = pmesh->areas;
    params.polyFlags = flags.data();
    params.polyCount = pmesh->npolys;
    params.nvp = pmesh->nvp;
    params.detailMeshes = dmesh->meshes;
    params.detailVerts = dmesh->verts;
    params.detailVertsCount = dmesh->nverts;
    params.detailTris = dmesh->tris;
    params.detailTriCount = dmesh->ntris;
    params.walkableHeight = 2;
    params.walkableRadius = kRadius;
    params.walkableClimb = 0.5f;
    rcVcopy(params.bmin, pmesh->bmin);
    rcVcopy(params.bmax, pmesh->bmax);
    params.cs = cfg.cs;
    params.ch = cfg.ch;
    params.buildBvTree = true;
    ok = dtCreateNavMeshData(&params, &data, &size);
    *polygons = pmesh->npolys;
  }
  dtFree(data);
  rcFreePolyMeshDetail(dmesh);
  rcFreePolyMesh(pmesh);
  rcFreeContourSet(cset);
  rcFreeCompactHeightfield(chf);
  rcFreeHeightField(solid);
  return ok;
}

double processCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The tool's build of the area on range(1) threads beside Recast's at cell
// size range(0) / 100: each iteration times one of each, and the counters
// give the medians, ours in wall-clock time and in the CPU time of all its
// threads.
void BM_NavbuildBesideRecast(benchmark::State& state) {
  tools::navbuild::NavSource source = area();
  const float cs = static_cast<float>(state.range(0)) / 100;
  const auto threads = static_cast<unsigned>(state.range(1));
  std::vector<double> ourTimes, ourCpu, theirTimes;
  int recastPolygons = 0;
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    auto t0 = Clock::now();
    double cpu0 = processCpuMs();
    {
      tools::navbuild::NavBuild build;
      std::string error;
      if (!build.build(source, &error, threads)) state.SkipWithError("navbuild failed");
    }
    double cpu1 = processCpuMs();
    auto t1 = Clock::now();
    if (!recastBuild(source, cs, &recastPolygons)) state.SkipWithError("Recast failed");
    auto t2 = Clock::now();
    ourTimes.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    ourCpu.push_back(cpu1 - cpu0);
    theirTimes.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
  }
  double ours = percentile(ourTimes, 0.5), theirs = percentile(theirTimes, 0.5);
  state.counters["ours_ms"] = ours;
  state.counters["ours_cpu_ms"] = percentile(ourCpu, 0.5);
  state.counters["recast_ms"] = theirs;
  state.counters["speed_ratio"] = theirs / ours;  // above 1: ours is faster
  state.counters["polygons"] = source.polygonCount();
  state.counters["recast_polygons"] = recastPolygons;
}
BENCHMARK(BM_NavbuildBesideRecast)
    ->ArgNames({"cs", "threads"})
    ->Args({10, 1})
    ->Args({10, 4})
    ->Args({10, 8})
    ->Args({5, 1})
    ->Args({5, 4})
    ->Args({5, 8})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();

}  // namespace
