#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/thread/runnable_runner.h"
#include "math/r3d/angle.h"
#include "math/r3d/polygon.h"
#include "nav/navgrh/border_corners.h"
#include "nav/visgrh/visibility_graph.h"

// The build of the visibility graph by the level tools: offset corner
// vertices, links between corners that see each other with a verdict per
// radius class, and the polygons' visibility lists.
namespace nav::visgrh {

namespace {

// Stored positions stand this far off their corners.
constexpr float kStoredOffset = 0.05f;
constexpr float kShortest = 1e-6f;
constexpr std::uint32_t kWalkable = 0;
constexpr std::uint32_t kNoStraightWalk = 1;
constexpr std::uint32_t kNotUseful = 2;

r3dV unitXZ(const r3dV& v) {
  float length = std::sqrt(v.x * v.x + v.z * v.z);
  return length == 0 ? r3dV{0, 0, 0} : r3dV{v.x / length, 0, v.z / length};
}

float dot(const r3dV& a, const r3dV& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// One straight walk of the build: radius 0, no checks, no path kept.
struct Walk {
  r3dV from;
  std::int32_t fromPolygon;
  r3dV goal;
  std::int32_t goalPolygon;
  std::size_t id;
};

// The polygon across each edge of every polygon, -1 across the edge of the
// walkable area: what crossPolygon finds through the edge's adjacency entry,
// in one table.
class Across {
 public:
  Across(const navgrh::NavigationGraph& graph, const navgrh::NavigationGraph::EdgeCache& planes) {
    first_.reserve(std::size_t{graph.vertexCount} + 1);
    for (std::uint32_t p = 0; p < graph.vertexCount; ++p) {
      first_.push_back(polygons_.size());
      auto polygon = static_cast<std::int32_t>(p);
      for (std::int32_t i = 0; i < planes.edges(polygon).count; ++i) {
        std::int32_t entry = planes.exit(polygon, i);
        polygons_.push_back(entry < 0 ? -1 : graph.vertices[p].adjacency[entry].vertex);
      }
    }
  }
  std::int32_t polygon(std::int32_t from, std::int32_t edge) const {
    return polygons_[first_[static_cast<std::size_t>(from)] + static_cast<std::size_t>(edge)];
  }

 private:
  std::vector<std::size_t> first_;
  std::vector<std::int32_t> polygons_;
};

constexpr int kLanes = 16;

// Up to sixteen walks' lines and their polygons' planes, a walk a lane; the
// lanes past n have no planes.
struct LaneLines {
  const navgrh::EdgePlane* planes[kLanes];
  std::int32_t counts[kLanes];
  std::int32_t most;
  int n;
  const r3dV* point;
  const r3dV* goal;
  // Lane k's coordinate, 0 past the walks. Read a value at a time: a whole
  // register read over values just stored one at a time waits for the stores
  // to complete.
  float start(int k, float r3dV::*c) const { return k < n ? point[k].*c : 0.0f; }
  float end(int k, float r3dV::*c) const { return k < n ? goal[k].*c : 0.0f; }
};
// What each lane's planes leave of its line: the exit parameter, the plane
// it leaves by (-1 none), and a bit for each lane whose range came out empty.
struct LaneClips {
  alignas(32) float exits[kLanes];
  alignas(32) std::int32_t left[kLanes];
  int refused;
};

// A lane past its polygon's planes reads this one: its division is 0 / 0,
// so it spans nothing and leaves nothing outside.
const navgrh::EdgePlane kNoPlane{};

// Each lane's polygon clips its line with the planes taken in their order,
// with the arithmetic of EdgePlaneSpan::clip one by one, in groups of four
// lanes. A lane found outside a plane it runs along has its entry at
// infinity, which no exit reaches.
void clipLanes(const LaneLines& in, LaneClips* out) {
  const __m128 zero = _mm_setzero_ps(), sign = _mm_set1_ps(-0.0f), never = _mm_set1_ps(INFINITY);
  struct Group {
    __m128 sx, sz, dx, dz, tMin, tMax;
    __m128i leave;
  };
  Group groups[4];
  for (int g = 0; g < 4; ++g) {
    auto lanes = [&](auto at, float r3dV::*c) {
      return _mm_setr_ps((in.*at)(4 * g, c), (in.*at)(4 * g + 1, c), (in.*at)(4 * g + 2, c), (in.*at)(4 * g + 3, c));
    };
    __m128 sx = lanes(&LaneLines::start, &r3dV::x), sz = lanes(&LaneLines::start, &r3dV::z);
    __m128 dx = _mm_sub_ps(lanes(&LaneLines::end, &r3dV::x), sx), dz = _mm_sub_ps(lanes(&LaneLines::end, &r3dV::z), sz);
    groups[g] = Group{sx, sz, dx, dz, zero, _mm_set1_ps(1), _mm_set1_epi32(-1)};
  }
  auto clip = [&](Group& q, const navgrh::EdgePlane* const* e, __m128i index) __attribute__((always_inline)) {
    // Point x, y, z and normal x; normal x, y, z and length.
    __m128 a0 = _mm_loadu_ps(&e[0]->point.x), a1 = _mm_loadu_ps(&e[1]->point.x);
    __m128 a2 = _mm_loadu_ps(&e[2]->point.x), a3 = _mm_loadu_ps(&e[3]->point.x);
    __m128 b0 = _mm_loadu_ps(&e[0]->normal.x), b1 = _mm_loadu_ps(&e[1]->normal.x);
    __m128 b2 = _mm_loadu_ps(&e[2]->normal.x), b3 = _mm_loadu_ps(&e[3]->normal.x);
    __m128 px = _mm_movelh_ps(_mm_unpacklo_ps(a0, a1), _mm_unpacklo_ps(a2, a3));
    __m128 pz = _mm_movelh_ps(_mm_unpackhi_ps(a0, a1), _mm_unpackhi_ps(a2, a3));
    __m128 nx = _mm_movelh_ps(_mm_unpacklo_ps(b0, b1), _mm_unpacklo_ps(b2, b3));
    __m128 high01 = _mm_unpackhi_ps(b0, b1), high23 = _mm_unpackhi_ps(b2, b3);
    __m128 nz = _mm_movelh_ps(high01, high23), length = _mm_movehl_ps(high23, high01);
    __m128 distance = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(q.sx, px), nx), _mm_mul_ps(_mm_sub_ps(q.sz, pz), nz));
    __m128 h = _mm_add_ps(_mm_mul_ps(nx, q.dx), _mm_mul_ps(nz, q.dz));
    __m128 away = _mm_xor_ps(distance, sign);
    __m128 l = _mm_div_ps(away, h);
    __m128 s = _mm_sub_ps(_mm_mul_ps(_mm_sub_ps(_mm_add_ps(q.sx, _mm_mul_ps(l, q.dx)), px), nz),
                          _mm_mul_ps(_mm_sub_ps(_mm_add_ps(q.sz, _mm_mul_ps(l, q.dz)), pz), nx));
    __m128 spans = _mm_and_ps(_mm_cmpge_ps(s, zero), _mm_cmple_ps(s, length));
    __m128 enters = _mm_and_ps(_mm_and_ps(_mm_cmplt_ps(h, zero), _mm_cmpge_ps(l, q.tMin)), spans);
    __m128 outside = _mm_and_ps(_mm_cmpeq_ps(h, zero), _mm_cmplt_ps(away, zero));
    q.tMin = _mm_or_ps(_mm_and_ps(enters, l), _mm_andnot_ps(enters, q.tMin));
    q.tMin = _mm_or_ps(_mm_and_ps(outside, never), _mm_andnot_ps(outside, q.tMin));
    __m128 leaves = _mm_and_ps(_mm_and_ps(_mm_cmpgt_ps(h, zero), _mm_cmple_ps(l, q.tMax)), spans);
    q.tMax = _mm_or_ps(_mm_and_ps(leaves, l), _mm_andnot_ps(leaves, q.tMax));
    __m128i taken = _mm_castps_si128(leaves);
    q.leave = _mm_or_si128(_mm_and_si128(taken, index), _mm_andnot_si128(taken, q.leave));
  };
  // Two groups at a time, written out one after the other, so that their
  // state stays in registers.
  for (int pass = 0; pass < 2; ++pass)
    for (std::int32_t i = 0; i < in.most; ++i) {
      __m128i index = _mm_set1_epi32(i);
      const navgrh::EdgePlane* e[8];
      for (int k = 0; k < 8; ++k) {
        int lane = 8 * pass + k;
        e[k] = i < in.counts[lane] ? in.planes[lane] + i : &kNoPlane;
      }
      clip(groups[2 * pass], e, index);
      clip(groups[2 * pass + 1], e + 4, index);
    }
  // A range once empty stays empty: the last planes cannot undo it.
  out->refused = 0;
  for (int g = 0; g < 4; ++g) {
    out->refused |= _mm_movemask_ps(_mm_cmpgt_ps(groups[g].tMin, groups[g].tMax)) << (4 * g);
    _mm_store_ps(out->exits + 4 * g, groups[g].tMax);
    _mm_store_si128(reinterpret_cast<__m128i*>(out->left + 4 * g), groups[g].leave);
  }
}

// Four floats at low and four at high, in the two halves of one register.
__attribute__((target("avx"), always_inline)) inline __m256 halves(const float* low, const float* high) {
  return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(low)), _mm_loadu_ps(high), 1);
}

// One group of the wide clip: eight lanes.
struct WideGroup {
  __m256 sx, sz, dx, dz, tMin, tMax, leave;
};

// The planes e[0] to e[7] of the group's lanes clip their lines, lanes k and
// k + 4 of each plane loaded into the two halves of one register.
__attribute__((target("avx"), always_inline)) inline void clipWide(WideGroup& q, const navgrh::EdgePlane* const* e,
                                                                   __m256 index) {
  const __m256 zero = _mm256_setzero_ps(), sign = _mm256_set1_ps(-0.0f), never = _mm256_set1_ps(INFINITY);
  // Point x, y, z and normal x; normal x, y, z and length.
  __m256 a0 = halves(&e[0]->point.x, &e[4]->point.x), a1 = halves(&e[1]->point.x, &e[5]->point.x);
  __m256 a2 = halves(&e[2]->point.x, &e[6]->point.x), a3 = halves(&e[3]->point.x, &e[7]->point.x);
  __m256 b0 = halves(&e[0]->normal.x, &e[4]->normal.x), b1 = halves(&e[1]->normal.x, &e[5]->normal.x);
  __m256 b2 = halves(&e[2]->normal.x, &e[6]->normal.x), b3 = halves(&e[3]->normal.x, &e[7]->normal.x);
  __m256 px = _mm256_shuffle_ps(_mm256_unpacklo_ps(a0, a1), _mm256_unpacklo_ps(a2, a3), 0x44);
  __m256 pz = _mm256_shuffle_ps(_mm256_unpackhi_ps(a0, a1), _mm256_unpackhi_ps(a2, a3), 0x44);
  __m256 nx = _mm256_shuffle_ps(_mm256_unpacklo_ps(b0, b1), _mm256_unpacklo_ps(b2, b3), 0x44);
  __m256 high01 = _mm256_unpackhi_ps(b0, b1), high23 = _mm256_unpackhi_ps(b2, b3);
  __m256 nz = _mm256_shuffle_ps(high01, high23, 0x44), length = _mm256_shuffle_ps(high01, high23, 0xEE);
  __m256 distance =
      _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(q.sx, px), nx), _mm256_mul_ps(_mm256_sub_ps(q.sz, pz), nz));
  __m256 h = _mm256_add_ps(_mm256_mul_ps(nx, q.dx), _mm256_mul_ps(nz, q.dz));
  __m256 away = _mm256_xor_ps(distance, sign);
  __m256 l = _mm256_div_ps(away, h);
  __m256 s = _mm256_sub_ps(_mm256_mul_ps(_mm256_sub_ps(_mm256_add_ps(q.sx, _mm256_mul_ps(l, q.dx)), px), nz),
                           _mm256_mul_ps(_mm256_sub_ps(_mm256_add_ps(q.sz, _mm256_mul_ps(l, q.dz)), pz), nx));
  __m256 spans = _mm256_and_ps(_mm256_cmp_ps(s, zero, _CMP_GE_OQ), _mm256_cmp_ps(s, length, _CMP_LE_OQ));
  __m256 enters = _mm256_and_ps(
      _mm256_and_ps(_mm256_cmp_ps(h, zero, _CMP_LT_OQ), _mm256_cmp_ps(l, q.tMin, _CMP_GE_OQ)), spans);
  __m256 outside = _mm256_and_ps(_mm256_cmp_ps(h, zero, _CMP_EQ_OQ), _mm256_cmp_ps(away, zero, _CMP_LT_OQ));
  q.tMin = _mm256_blendv_ps(q.tMin, l, enters);
  q.tMin = _mm256_blendv_ps(q.tMin, never, outside);
  __m256 leaves = _mm256_and_ps(
      _mm256_and_ps(_mm256_cmp_ps(h, zero, _CMP_GT_OQ), _mm256_cmp_ps(l, q.tMax, _CMP_LE_OQ)), spans);
  q.tMax = _mm256_blendv_ps(q.tMax, l, leaves);
  q.leave = _mm256_blendv_ps(q.leave, index, leaves);
}

// The same clip in two 256-bit groups of eight lanes.
__attribute__((target("avx"))) void clipLanesWide(const LaneLines& in, LaneClips* out) {
#define VEL_LANES(at, c, b)                                                                                   \
  _mm256_setr_ps(in.at(b, &r3dV::c), in.at(b + 1, &r3dV::c), in.at(b + 2, &r3dV::c), in.at(b + 3, &r3dV::c), \
                 in.at(b + 4, &r3dV::c), in.at(b + 5, &r3dV::c), in.at(b + 6, &r3dV::c), in.at(b + 7, &r3dV::c))
  WideGroup groups[2];
  for (int g = 0; g < 2; ++g) {
    __m256 sx = VEL_LANES(start, x, 8 * g), sz = VEL_LANES(start, z, 8 * g);
    groups[g] = WideGroup{sx,
                          sz,
                          _mm256_sub_ps(VEL_LANES(end, x, 8 * g), sx),
                          _mm256_sub_ps(VEL_LANES(end, z, 8 * g), sz),
                          _mm256_setzero_ps(),
                          _mm256_set1_ps(1),
                          _mm256_castsi256_ps(_mm256_set1_epi32(-1))};
  }
#undef VEL_LANES
  // Mostly every lane's polygon has as many planes as the most: then no lane
  // needs the test for its count.
  bool even = true;
  for (int k = 0; k < kLanes; ++k) even &= in.counts[k] == in.most;
  const navgrh::EdgePlane* e[kLanes];
  if (even) {
    for (std::int32_t i = 0; i < in.most; ++i) {
      __m256 index = _mm256_castsi256_ps(_mm256_set1_epi32(i));
      for (int k = 0; k < kLanes; ++k) e[k] = in.planes[k] + i;
      clipWide(groups[0], e, index);
      clipWide(groups[1], e + 8, index);
    }
  } else {
    for (std::int32_t i = 0; i < in.most; ++i) {
      __m256 index = _mm256_castsi256_ps(_mm256_set1_epi32(i));
      for (int k = 0; k < kLanes; ++k) e[k] = i < in.counts[k] ? in.planes[k] + i : &kNoPlane;
      clipWide(groups[0], e, index);
      clipWide(groups[1], e + 8, index);
    }
  }
  out->refused = 0;
  for (int g = 0; g < 2; ++g) {
    out->refused |= _mm256_movemask_ps(_mm256_cmp_ps(groups[g].tMin, groups[g].tMax, _CMP_GT_OQ)) << (8 * g);
    _mm256_store_ps(out->exits + 8 * g, groups[g].tMax);
    _mm256_store_ps(reinterpret_cast<float*>(out->left + 8 * g), groups[g].leave);
  }
}

std::atomic<bool> wideWalksAllowed{true};

// What NavigationGraph::crossPolygon does, for up to sixteen walks at once, one
// a lane.
void crossSideBySide(const navgrh::NavigationGraph::EdgeCache& planes, const Across& across, int n,
                     std::int32_t* polygon, r3dV* point, const r3dV* goal, std::int32_t* edge, bool* crossed,
                     bool wide) {
  navgrh::EdgePlaneSpan edges[kLanes];
  LaneLines lines;
  lines.most = 0;
  lines.n = n;
  lines.point = point;
  lines.goal = goal;
  for (int k = 0; k < kLanes; ++k) {
    if (k < n) edges[k] = planes.edges(polygon[k]);
    lines.planes[k] = edges[k].planes;
    lines.counts[k] = edges[k].count;
    lines.most = std::max(lines.most, edges[k].count);
  }
  LaneClips clips;
  if (wide) {
    clipLanesWide(lines, &clips);
  } else {
    clipLanes(lines, &clips);
  }
  for (int k = 0; k < n; ++k) {
    if ((clips.refused >> k & 1) == 0 && clips.left[k] != -1) {
      float t = clips.exits[k];
      const r3dV& p = point[k];
      r3dV exit{p.x + t * (goal[k].x - p.x), p.y + t * (goal[k].y - p.y), p.z + t * (goal[k].z - p.z)};
      std::int32_t next = across.polygon(polygon[k], clips.left[k]);
      crossed[k] = next >= 0;  // else the edge of the walkable area
      if (!crossed[k]) continue;
      polygon[k] = next;
      point[k] = exit;
      edge[k] = clips.left[k];
    } else {
      crossed[k] = edges[k].contains(goal[k]);
      if (!crossed[k]) continue;
      point[k] = goal[k];
      edge[k] = -1;
    }
  }
}

// Whether each walk that next (Walk*) gives reaches its goal polygon, told
// to done (id, bool, length) as it ends: what buildWalkPath answers for it,
// and the length of the path it would write. Sixteen walks go side by side.
template <typename Next, typename Done>
void walkSideBySide(const navgrh::NavigationGraph& graph, const navgrh::NavigationGraph::EdgeCache& planes,
                    const Across& across, Next&& next, Done&& done) {
  struct Lane {
    std::uint32_t steps;
    std::size_t id;
    std::int32_t goalPolygon;
    // As StraightPath::addPoint counts them.
    std::int32_t points;
    float length;
  };
  Lane lanes[kLanes];
  std::int32_t polygon[kLanes], edge[kLanes];
  r3dV point[kLanes], goal[kLanes];
  bool crossed[kLanes];
  int busy = 0;
  static const bool wideRegisters = __builtin_cpu_supports("avx");
  const bool wide = wideRegisters && wideWalksAllowed.load(std::memory_order_relaxed);
  auto take = [&](int k) {
    Walk w;
    if (!next(&w)) return false;
    lanes[k] = Lane{0, w.id, w.goalPolygon, 1, 0};
    polygon[k] = w.fromPolygon;
    point[k] = r3dV{w.from.x, 0, w.from.z};
    goal[k] = r3dV{w.goal.x, 0, w.goal.z};
    return true;
  };
  auto move = [&](int to, int from) {
    lanes[to] = lanes[from];
    polygon[to] = polygon[from];
    point[to] = point[from];
    goal[to] = goal[from];
  };
  // As walkPoints: at most one step a polygon, so none without polygons.
  // Read once: the graph's own search state, which another thread may be
  // writing, lies beside the count.
  const std::uint32_t polygons = graph.vertexCount;
  if (polygons == 0) {
    Walk w;
    while (next(&w)) done(w.id, false, 0.0f);
    return;
  }
  while (busy < kLanes && take(busy)) ++busy;
  while (busy > 0) {
    r3dV before[kLanes];
    std::copy(point, point + busy, before);
    crossSideBySide(planes, across, busy, polygon, point, goal, edge, crossed, wide);
    for (int k = busy - 1; k >= 0; --k) {
      Lane& lane = lanes[k];
      bool reached = false;
      if (crossed[k] && lane.points < StraightPath::kCapacity && ++lane.points > 1) {
        float dx = point[k].x - before[k].x, dy = point[k].y - before[k].y, dz = point[k].z - before[k].z;
        lane.length += std::sqrt(dx * dx + dy * dy + dz * dz);
      }
      if (crossed[k] && edge[k] == -1) {
        reached = polygon[k] == lane.goalPolygon;
      } else if (crossed[k] && ++lane.steps < polygons) {
        continue;
      }
      done(lane.id, reached, lane.length);
      if (!take(k)) move(k, --busy);
    }
  }
}

// Runs work (worker index) for each index below `threads` on threads of its
// own, 0 on the caller's; the work of a thread the system refuses runs on
// the caller's after its own.
template <typename Work>
void onThreads(unsigned threads, Work&& work) {
  struct Job final : thread::Runnable {
    std::remove_reference_t<Work>* work = nullptr;
    unsigned index = 0;
    void run() override { (*work)(index); }
  };
  unsigned others = threads > 1 ? threads - 1 : 0;
  std::vector<Job> jobs(others);
  std::vector<std::unique_ptr<thread::RunnableRunner>> runners;
  std::vector<char> started(others);
  for (unsigned k = 0; k < others; ++k) {
    jobs[k].work = &work;
    jobs[k].index = k + 1;
    runners.push_back(std::make_unique<thread::RunnableRunner>(
        &jobs[k], thread::ThreadSettings(thread::Priority(0), thread::StackSize::systemDefault()), "visbuild"));
    started[k] = runners.back()->start();
  }
  work(0u);
  for (unsigned k = 0; k < others; ++k)
    if (!started[k]) work(k + 1);
  for (auto& runner : runners) runner->join();
}

// The crossing floods of a row's links, in their order. For its k-th
// link: the polygons taken, taken[first[k]] to taken[first[k + 1]], and what
// the flood leaves in its open list's room, slots[at[k]] to slots[at[k + 1]]:
// the front[k] slots it wrote from the front, then its notes and the top.
// A flood whose notes ran into its list cannot be replayed from them
// (replayable[k] 0).
struct Floods {
  std::vector<std::uint32_t> first{0}, at{0}, front;
  std::vector<std::int32_t> taken, slots;
  std::vector<char> replayable;
};
// A row's floods, made apart and moved in once done, and a line of its own
// for the flag: the rows beside it are flooded on other threads.
struct alignas(64) FloodBlock {
  Floods floods;
  std::atomic<bool> ready{false};
};

// A thread waiting on another's work, with none of its own left, lets the
// processor go for this long.
constexpr std::uint64_t kWaitUs = 20;

using Finder = navgrh::NavigationGraph::PathFinder;

// The navigation graph as a crossing flood reads it, its arrays copied off
// the graph object: the thread trying the links writes the graph's own
// search state beside them at every step of its searches.
struct FloodGraph {
  using Crossing = navgrh::NavigationGraph::Crossing;
  using CrossedBorders = navgrh::NavigationGraph::CrossedBorders;
  void crossedBorders(std::int32_t polygon, const Crossing& crossing, CrossedBorders* out) const {
    graph->crossedBorders(polygon, crossing, out);
  }
  const navgrh::NavigationGraph* graph;
  const navgrh::NavigationGraph::_Vertex* vertices;
  const navgrh::NavigationGraph::_Edge* edges;
};

// A thread's search state on a line of its own: every step of a search
// writes its open list's count.
struct alignas(64) OwnFinder {
  Finder finder;
};

// Leaves in the finder's open list what the recorded flood left there, as if
// it had run: the records it touched are renewed by the next search anyway.
void replayFlood(const Floods& block, std::size_t k, Finder* finder) {
  finder->renew();
  auto front = static_cast<std::int32_t>(block.front[k]);
  const std::int32_t* slots = block.slots.data() + block.at[k];
  auto noted = static_cast<std::int32_t>(block.at[k + 1] - block.at[k]) - front;
  std::copy(slots, slots + front, finder->open.items);
  std::copy(slots + front, slots + front + noted, finder->open.items + finder->open.capacity - noted);
  finder->open.count = 0;
  finder->current = -1;
  finder->cursor = 0;
}

}  // namespace

void VisibilityGraph::allowWideWalks(bool allowed) { wideWalksAllowed.store(allowed, std::memory_order_relaxed); }

bool VisibilityGraph::offsetDirections(const r3dV& c, const r3dV& p, const r3dV& q, r3dV* first, r3dV* second) {
  r3dV inward;
  navgrh::NavigationGraph::cornerDirection(c, p, q, &inward);
  r3dV o{-inward.x, 0, -inward.z};
  r3dV u = unitXZ(r3dV{p.x - c.x, 0, p.z - c.z});
  r3dV n{u.z, 0, -u.x};
  r3dV t{o.x + n.x, 0, o.z + n.z};
  if (std::sqrt(t.x * t.x + t.z * t.z) < kShortest) return false;
  t = unitXZ(t);
  float cosine = r3dVectorCosAngle(&o, &t);
  if (cosine == 0) return false;
  *first = r3dV{t.x / cosine, 0, t.z / cosine};
  float along = 2 * dot(*first, o);
  *second = r3dV{along * o.x - first->x, 0, along * o.z - first->z};
  return true;
}

bool VisibilityGraph::build(const navgrh::PolygonMesh& mesh, navgrh::NavigationGraph* graph, std::uint32_t queryCount,
                            const float* classRadii, std::uint32_t classCount, unsigned threads) {
  navigationGraph = graph;
  if (!radiusClasses.reserve(classCount)) return false;
  for (std::uint32_t i = 0; i < classCount; ++i) radiusClasses.push(classRadii[i]);
  return buildVertices(mesh) && buildLinks(threads) && growForTemporaries(queryCount, maxDegree()) &&
         allocateQueries(queryCount);
}

void VisibilityGraph::addCornerPair(const r3dV& c, const r3dV& p, const r3dV& q, std::int32_t corner,
                                    AvoidableObstacle* owner) {
  r3dV directions[2];
  if (!offsetDirections(c, p, q, &directions[0], &directions[1])) return;
  Vertex pair[2];
  for (int k = 0; k < 2; ++k) {
    pair[k].corner = corner;
    pair[k].direction = directions[k];
    pair[k].owner = owner;
    if (!navigationGraph->findClosestPolygonFrom(c, directions[k], kStoredOffset, &pair[k].position, &pair[k].polygon))
      return;
  }
  addVertex(pair[0]);
  addVertex(pair[1]);
}

bool VisibilityGraph::buildVertices(const navgrh::PolygonMesh& mesh) {
  std::uint64_t corners = static_cast<std::uint64_t>(std::max(mesh.vertexCount, 0));
  for (const Ptr<Obstacle>& o : navigationGraph->polygonObstacles)
    for (std::int32_t polygon : static_cast<AvoidableObstacle*>(o.get())->polygons) corners += polygon != -1;
  if (2 * corners > UINT32_MAX / 2) return false;
  auto room = static_cast<std::uint32_t>(2 * corners);
  if (!reserveVertices(room)) return false;
  for (std::uint32_t p = 0; p < navigationGraph->vertexCount; ++p)
    if (!navigationGraph->vertices[p].value.visibleVertices.reserve(room)) return false;

  const Vector<r3dV>& points = navigationGraph->points;
  auto at = [&](std::int32_t v) { return points[static_cast<std::uint32_t>(v)]; };
  navgrh::BorderCorners border(mesh, points);
  for (std::int32_t h = 0; h < mesh.halfEdgeCount; ++h) {
    if (!border[h].exists || !border[h].turning) continue;
    const navgrh::PolygonMesh::HalfEdge& e = mesh.halfEdges[h];
    addCornerPair(at(e.endVertex), at(mesh.halfEdges[border[h].next].endVertex), at(e.vertex), e.endVertex, nullptr);
  }
  for (const Ptr<Obstacle>& o : navigationGraph->polygonObstacles) {
    auto* obstacle = static_cast<AvoidableObstacle*>(o.get());
    std::uint32_t n = std::min(obstacle->outline.count, obstacle->polygons.count);
    // The last point first, then the first, the second and on.
    for (std::uint32_t k = 0; k < n; ++k) {
      std::uint32_t i = (k + n - 1) % n;
      if (obstacle->polygons[i] == -1) continue;
      addCornerPair(obstacle->outline[i], obstacle->outline[(i + n - 1) % n], obstacle->outline[(i + 1) % n],
                    static_cast<std::int32_t>(i), obstacle);
    }
  }
  return true;
}

bool VisibilityGraph::straightWalk(std::int32_t a, std::int32_t b, StraightPath* path,
                                   const navgrh::NavigationGraph::EdgeCache* cache) {
  const Vertex& va = vertices[a].value;
  const Vertex& vb = vertices[b].value;
  return navigationGraph->buildWalkPath(va.position, va.polygon, vb.position, vb.polygon, 0, false, path, cache);
}

bool VisibilityGraph::buildLinks(unsigned threads) {
  std::uint32_t n = vertexCount;
  navgrh::NavigationGraph& graph = *navigationGraph;
  navgrh::NavigationGraph::EdgeCache planes(graph);
  Across across(graph, planes);
  // Whether the walks exist, and the lengths of those from a lower vertex to
  // a higher one for the links' costs: no path to copy. Row i holds the walks
  // both ways between i and every higher vertex, each row in one stretch of
  // the tables, so that threads walking rows side by side write apart.
  std::size_t rowPairs = std::size_t{n} * (n > 0 ? n - 1 : 0) / 2;
  auto lengthOf = [n](std::size_t a, std::size_t b) { return a * (2 * std::size_t{n} - a - 1) / 2 + (b - a - 1); };
  std::vector<char> walks(2 * rowPairs, 0);
  auto walkable = [&](std::uint32_t a, std::uint32_t b) {
    return walks[2 * lengthOf(std::min(a, b), std::max(a, b)) + (a > b ? 1 : 0)] != 0;
  };
  std::vector<float> lengths(rowPairs);
  std::vector<std::atomic<bool>> rowWalked(n);
  auto walked = [&](std::uint32_t i) { return rowWalked[i].load(std::memory_order_acquire); };
  std::atomic<std::uint32_t> nextRow{0};
  // Walks the next row not yet taken; false when every row was.
  auto walkRow = [&] {
    std::uint32_t i = n, j = n;
    bool back = true, took = false;
    walkSideBySide(
        graph, planes, across,
        [&](Walk* w) {
          if (back && ++j >= n) {
            if (took) return false;
            i = nextRow.fetch_add(1, std::memory_order_relaxed);
            if (i >= n) return false;
            took = true;
            j = i + 1;
            if (j >= n) return false;  // the last row has no pairs
          }
          back = !back;
          const Vertex& a = vertices[back ? j : i].value;
          const Vertex& b = vertices[back ? i : j].value;
          *w = Walk{a.position, a.polygon, b.position, b.polygon, 2 * lengthOf(i, j) + (back ? 1 : 0)};
          return true;
        },
        [&](std::size_t id, bool reached, float length) {
          walks[id] = reached;
          if (reached && id % 2 == 0) lengths[id / 2] = length;
        });
    if (took) rowWalked[i].store(true, std::memory_order_release);
    return took;
  };

  // Every pair with a walk from its lower vertex i to j becomes a link, tried
  // in pair order, and the polygons along its line list i and j in the same
  // order. The floods only read the navigation graph, so the other threads
  // flood each walked row's links with search states of their own while the
  // links are tried, and the polygons are listed after. The graph's own
  // search state, which the image keeps, is left as a flood after each try
  // would leave it: the flood's open list is replayed into it, and the last
  // link's flood is run on it.
  std::vector<FloodBlock> blocks(n);
  std::vector<OwnFinder> finders(std::max(threads, 1u));
  struct Release {
    std::vector<OwnFinder>& finders;
    ~Release() {
      for (OwnFinder& f : finders) f.finder.release();
    }
  } release{finders};
  for (OwnFinder& f : finders)
    if (!f.finder.reserve(graph.pathFinder.recordCount) ||
        !f.finder.open.reserve(static_cast<std::uint32_t>(graph.pathFinder.open.capacity)))
      return false;
  const FloodGraph flooded{&graph, graph.vertices, graph.edges};
  auto floodRow = [&](std::uint32_t i, Finder* finder) {
    Floods block;
    std::int32_t top = finder->open.capacity - 1;
    auto a = static_cast<std::int32_t>(i);
    for (std::uint32_t j = i + 1; j < n; ++j) {
      if (!walkable(i, j)) continue;
      std::int32_t peak = 0;
      finder->runFloodCrossing(flooded, vertices[a].value.polygon,
                               crossingOf(a, static_cast<std::int32_t>(j), nullptr, &planes), [&](std::int32_t p) {
                                 block.taken.push_back(p);
                                 peak = std::max(peak, finder->open.count + 1);
                               });
      block.first.push_back(static_cast<std::uint32_t>(block.taken.size()));
      std::int32_t mark = top >= 0 ? finder->open.items[top] : 0;
      std::int32_t noted = mark < 0 ? -1 - mark : 0;
      block.replayable.push_back(mark < 0 ? 1 : 0);
      block.front.push_back(static_cast<std::uint32_t>(peak));
      block.slots.insert(block.slots.end(), finder->open.items, finder->open.items + peak);
      block.slots.insert(block.slots.end(), finder->open.items + top + 1 - noted, finder->open.items + top + 1);
      block.at.push_back(static_cast<std::uint32_t>(block.slots.size()));
    }
    blocks[i].floods = std::move(block);
    blocks[i].ready.store(true, std::memory_order_release);
  };
  std::atomic<std::uint32_t> nextFlood{0};
  // The floods of the next walked row, else the walks of the next row: false
  // when neither could be had.
  auto help = [&](Finder* finder) {
    std::uint32_t k = nextFlood.load(std::memory_order_relaxed);
    if (k < n && walked(k) && nextFlood.compare_exchange_strong(k, k + 1, std::memory_order_relaxed)) {
      floodRow(k, finder);
      return true;
    }
    return walkRow();
  };

  navgrh::NavigationGraph::ListedVertices listed(graph, n);
  std::vector<std::pair<std::int32_t, std::int32_t>> links;
  std::vector<DirectLink> made;
  bool outOfMemory = false;
  onThreads(threads, [&](unsigned worker) {
    Finder* finder = &finders[worker].finder;
    if (worker != 0) {
      while (nextFlood.load(std::memory_order_relaxed) < n)
        if (!help(finder)) thread::ThreadObject::sleepUs(kWaitUs);
      return;
    }
    for (std::uint32_t i = 0; i < n && !outOfMemory; ++i) {
      while (!walked(i))
        if (!help(finder)) thread::ThreadObject::sleepUs(kWaitUs);
      const Floods& block = blocks[i].floods;
      std::size_t k = 0;
      auto a = static_cast<std::int32_t>(i);
      for (std::uint32_t j = i + 1; j < n && !outOfMemory; ++j) {
        if (!walkable(i, j)) continue;
        auto b = static_cast<std::int32_t>(j);
        links.emplace_back(a, b);
        made.emplace_back();
        if (!makeLink(a, b, lengths[lengthOf(i, j)], &made.back(), &planes)) {
          outOfMemory = true;
          break;
        }
        while (!blocks[i].ready.load(std::memory_order_acquire))
          if (!help(finder)) thread::ThreadObject::sleepUs(kWaitUs);
        if (block.replayable[k]) {
          replayFlood(block, k, &graph.pathFinder);
        } else {
          graph.pathFinder.runFloodCrossing(graph, vertices[a].value.polygon, crossingOf(a, b, nullptr, &planes),
                                            [](std::int32_t) {});
        }
        ++k;
      }
    }
    while (nextFlood.load(std::memory_order_relaxed) < n)
      if (!help(finder)) thread::ThreadObject::sleepUs(kWaitUs);
  });
  struct Free {
    std::vector<DirectLink>& made;
    ~Free() {
      for (DirectLink& link : made) link.freeVerdicts();
    }
  } free{made};
  if (outOfMemory) return false;
  // Each thread lists the floods' polygons of its own stretch of polygons,
  // in link order.
  onThreads(threads, [&](unsigned worker) {
    std::uint64_t parts = std::max(threads, 1u), count = graph.vertexCount;
    auto low = static_cast<std::int32_t>(count * worker / parts);
    auto high = static_cast<std::int32_t>(count * (worker + 1) / parts);
    std::size_t l = 0;
    for (const FloodBlock& row : blocks)
      for (std::size_t k = 0; k + 1 < row.floods.first.size(); ++k, ++l) {
        const Floods& block = row.floods;
        auto [a, b] = links[l];
        std::int32_t polygonA = vertices[a].value.polygon, polygonB = vertices[b].value.polygon;
        for (std::uint32_t t = block.first[k]; t < block.first[k + 1]; ++t) {
          std::int32_t p = block.taken[t];
          if (p < low || p >= high) continue;
          if (p != polygonA) graph.listVisibleOnce(p, static_cast<std::uint32_t>(a), &listed);
          if (p != polygonB) graph.listVisibleOnce(p, static_cast<std::uint32_t>(b), &listed);
        }
      }
  });
  if (!links.empty()) registerLinkPolygons(links.back().first, links.back().second, &listed, &planes);

  std::uint32_t pairs = 0;
  std::vector<std::uint32_t> leaving(n, 0);
  for (std::uint32_t a = 0; a < n; ++a)
    for (std::uint32_t b = a + 1; b < n; ++b) {
      leaving[a] += walkable(a, b) ? 1 : 0;
      leaving[b] += walkable(b, a) ? 1 : 0;
      pairs += walkable(a, b) || walkable(b, a) ? 1 : 0;
    }
  if (!reserveEdges(pairs)) return false;
  for (std::uint32_t i = 0; i < n; ++i)
    if (!reserveAdjacency(i, leaving[i])) return false;
  vertexCount = savedVertexCount = n;
  for (std::size_t l = 0; l < links.size(); ++l) {
    auto [a, b] = links[l];
    if (!addMadeLink(a, b, made[l], walkable(static_cast<std::uint32_t>(b), static_cast<std::uint32_t>(a))))
      return false;
  }
  linkVerticesToPolygons(&listed, &planes, threads);
  return shrinkVisibilityLists();
}

bool VisibilityGraph::tryAddLink(std::int32_t a, std::int32_t b, bool backToo, bool* outOfMemory,
                                 const navgrh::NavigationGraph::EdgeCache* cache, const float* walkLength) {
  float cost;
  if (walkLength) {
    cost = *walkLength;
  } else {
    StraightPath walk;
    if (!straightWalk(a, b, &walk, cache)) return false;
    cost = walk.length;
  }
  DirectLink link;
  *outOfMemory = !makeLink(a, b, cost, &link, cache) || !addMadeLink(a, b, link, backToo);
  link.freeVerdicts();
  return true;
}

bool VisibilityGraph::makeLink(std::int32_t a, std::int32_t b, float cost, DirectLink* link,
                               const navgrh::NavigationGraph::EdgeCache* cache) {
  link->cost = cost;
  if (preprocessLinkAllClasses(a, b, link, cache)) return true;
  link->freeVerdicts();
  return false;
}

bool VisibilityGraph::addMadeLink(std::int32_t a, std::int32_t b, const DirectLink& link, bool backToo) {
  bool useful = link.perClass.count == 0;
  for (const DirectLink::PreprocessedInfo& v : link.perClass) useful |= v.status == kWalkable;
  std::uint32_t before = edgeCount;
  // Full arrays skip the link; a copy that finds no memory fails the build.
  return !useful || addEdge(a, b, link, backToo) || edgeCount != before || before >= edgeCapacity;
}

bool VisibilityGraph::preprocessLinkAllClasses(std::int32_t a, std::int32_t b, DirectLink* link,
                                               const navgrh::NavigationGraph::EdgeCache* cache) {
  if (!link->reserveVerdicts(radiusClasses.count)) return false;
  for (std::uint32_t k = 0; k < radiusClasses.count; ++k)
    if (!preprocessLink(a, b, RadiusClass{static_cast<std::int32_t>(k), radiusClasses[k]}, &link->perClass[k], cache))
      return false;
  return true;
}

bool VisibilityGraph::preprocessLink(std::int32_t a, std::int32_t b, const RadiusClass& cls,
                                     DirectLink::PreprocessedInfo* verdict,
                                     const navgrh::NavigationGraph::EdgeCache* cache) {
  if (linkRejected(a, b, cls)) {
    verdict->status = kNotUseful;
    return true;
  }
  StraightPath walk;
  if (!findWalkPath(a, b, cls, true, &walk, cache)) {
    verdict->status = kNoStraightWalk;
    return true;
  }
  verdict->status = kWalkable;
  verdict->cost = snappedLength(walk);
  navgrh::NavigationGraph& g = *navigationGraph;
  if (!verdict->obstacles.reserve(g.polygonObstacles.count + g.borderObstacles.count)) return false;
  Vector<Ptr<Obstacle>>* list = &verdict->obstacles;
  for (const PathPoint* end : {&walk.points[0], &walk.points[walk.count - 1]}) {
    navgrh::NavigationGraph::Circle circle{end->position(), cls.radius};
    g.pathFinder.runFloodCollect(g, end->node, circle, [&](std::int32_t polygon) {
      g.collectCircleObstacles(polygon, circle.centre, circle.radius, list);
    });
  }
  for (std::int32_t k = 0; k + 1 < walk.count; ++k)
    g.collectSegmentObstacles(walk.points[k].node, walk.points[k].position(), walk.points[k + 1].position(),
                              cls.radius, list);
  return true;
}

navgrh::NavigationGraph::Crossing VisibilityGraph::crossingOf(std::int32_t a, std::int32_t b,
                                                              navgrh::NavigationGraph::ListedVertices* listed,
                                                              const navgrh::NavigationGraph::EdgeCache* planes) const {
  const Vertex& va = vertices[a].value;
  const Vertex& vb = vertices[b].value;
  return navgrh::NavigationGraph::Crossing{r3dV{va.position.x, 0, va.position.z},
                                           r3dV{vb.position.x, 0, vb.position.z},
                                           a,
                                           b,
                                           va.polygon,
                                           vb.polygon,
                                           listed,
                                           planes};
}

void VisibilityGraph::registerLinkPolygons(std::int32_t a, std::int32_t b,
                                           navgrh::NavigationGraph::ListedVertices* listed,
                                           const navgrh::NavigationGraph::EdgeCache* planes) {
  navigationGraph->pathFinder.runFloodCrossing(*navigationGraph, vertices[a].value.polygon,
                                               crossingOf(a, b, listed, planes));
}

void VisibilityGraph::linkVerticesToPolygons(navgrh::NavigationGraph::ListedVertices* listed,
                                             const navgrh::NavigationGraph::EdgeCache* cache, unsigned threads) {
  navgrh::NavigationGraph& g = *navigationGraph;
  std::optional<navgrh::NavigationGraph::EdgeCache> own;
  if (!cache) cache = &own.emplace(g);
  Across across(g, *cache);
  // Listing v in p changes no other pair's test, so the walks of a polygon
  // go side by side and their vertices are listed after, in index order;
  // and the threads take polygons as they go, each listing only in its own.
  std::atomic<std::uint32_t> nextPolygon{0};
  onThreads(threads, [&](unsigned) {
    navgrh::PolygonVertices ring;
    std::vector<char> reached(vertexCount);
    for (std::uint32_t p; (p = nextPolygon.fetch_add(1, std::memory_order_relaxed)) < g.vertexCount;) {
      g.getPolygonVertices(static_cast<std::int32_t>(p), &ring);
      r3dV centre;
      r3dRingCentroid(ring.count, ring.points, &centre, nullptr);
      const Vector<std::uint32_t>& list = g.vertices[p].value.visibleVertices;
      std::uint32_t v = 0;
      walkSideBySide(
          g, *cache, across,
          [&](Walk* w) {
            for (; v < vertexCount; ++v) {
              const Vertex& vertex = vertices[v].value;
              reached[v] = 0;
              if (vertex.polygon == static_cast<std::int32_t>(p) ||
                  (listed ? listed->has(p, v) : std::find(list.begin(), list.end(), v) != list.end()))
                continue;
              *w = Walk{vertex.position, vertex.polygon, centre, static_cast<std::int32_t>(p), v++};
              return true;
            }
            return false;
          },
          [&](std::size_t id, bool walked, float) { reached[id] = walked ? 1 : 0; });
      for (std::uint32_t u = 0; u < vertexCount; ++u)
        if (reached[u]) g.listVisibleOnce(static_cast<std::int32_t>(p), u, listed);
    }
  });
}

// Each list was reserved for every corner; the image keeps only what is listed.
bool VisibilityGraph::shrinkVisibilityLists() {
  for (std::uint32_t p = 0; p < navigationGraph->vertexCount; ++p) {
    Vector<std::uint32_t>& list = navigationGraph->vertices[p].value.visibleVertices;
    Vector<std::uint32_t> fitted;
    if (!fitted.reserve(list.count)) return false;
    for (std::uint32_t v : list) fitted.push(v);
    list.freeItems();
    list = fitted;
  }
  return true;
}

std::uint32_t VisibilityGraph::maxDegree() const {
  std::vector<std::uint32_t> lying(navigationGraph->vertexCount, 0);
  for (std::uint32_t v = 0; v < vertexCount; ++v) {
    auto polygon = static_cast<std::uint32_t>(vertices[v].value.polygon);
    if (polygon < lying.size()) ++lying[polygon];
  }
  std::uint32_t most = 0;
  for (std::uint32_t p = 0; p < navigationGraph->vertexCount; ++p)
    most = std::max(most, lying[p] + navigationGraph->vertices[p].value.visibleVertices.count);
  return most;
}

}  // namespace nav::visgrh
