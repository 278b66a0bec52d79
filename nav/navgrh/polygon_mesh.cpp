/*
 * Turns flat lists of polygon corners into half-edges, loops and faces tied together by index, and
 * answers questions about the resulting rings. build checks its input, makes room through reserve,
 * fills the half-edge rings, lets findTwins join opposite half-edges and then fills the loop rings
 * of the faces; buildFromPolygons takes the same path with one loop per polygon. The counting and
 * numbering methods later walk those rings through next. Capacities tell how much is allocated and
 * counts how much is in use, and the two may differ.
 */
#include "nav/navgrh/polygon_mesh.h"

#include <algorithm>

namespace nav::navgrh {

namespace {

// n entries that sum to total, none negative.
bool countsSumTo(std::int32_t n, const std::int32_t* counts, std::int32_t total) {
  // A negative entry is refused before summing, since it could hide an oversized one: 5 and -2 sum
  // to 3, yet the first alone would fill five entries.
  for (std::int32_t i = 0; i < n; ++i)
    if (counts[i] < 0) return false;
  return sumOf(n, counts) == total;
}

// A work array of int32 freed on every way out.
struct WorkArray {
  // items is already null when this body runs, so the resize starts from no array. Test ok before
  // touching items.
  explicit WorkArray(std::int32_t n) { ok = detail::resizeEntries(&items, n); }
  ~WorkArray() { detail::freeEntries(items); }
  // A copy would free the same items a second time.
  WorkArray(const WorkArray&) = delete;
  WorkArray& operator=(const WorkArray&) = delete;
  std::int32_t* items = nullptr;
  bool ok = false;
};

// Stable counting sort of `from` into `to` by key (h) in [0, keys).
template <typename Key>
bool sortByKey(std::int32_t n, const std::int32_t* from, std::int32_t* to, std::int32_t keys, Key key) {
  // One slot more than there are keys lets each count land one place above its key, so the running
  // sum makes slot k the first position of key k. Keys 2, 0, 2 out of three count to 0 1 0 2 and
  // sum to 0 1 1 3: key 0 goes to position 0, the two of key 2 to positions 1 and 2.
  WorkArray starts(keys + 1);
  if (!starts.ok) return false;
  std::fill(starts.items, starts.items + keys + 1, 0);
  for (std::int32_t i = 0; i < n; ++i) ++starts.items[key(from[i]) + 1];
  for (std::int32_t k = 0; k < keys; ++k) starts.items[k + 1] += starts.items[k];
  // Taking the entries in order and moving the start on after each keeps equal keys in their
  // former order, which findTwins relies on.
  for (std::int32_t i = 0; i < n; ++i) to[starts.items[key(from[i])]++] = from[i];
  return true;
}

}  // namespace

bool PolygonMesh::build(std::int32_t vertices, std::int32_t faces, const std::int32_t* loopsPerFace,
                        std::int32_t loopTotal, const std::int32_t* halfEdgesPerLoop, std::int32_t halfEdgeTotal,
                        const std::int32_t* vertexOfHalfEdge) {
  // The rings below index by these counts: refuse any that would reach past the lists.
  if (vertices < 0 || faces < 0 || loopTotal < 0 || halfEdgeTotal < 0) return false;
  if (!countsSumTo(faces, loopsPerFace, loopTotal) || !countsSumTo(loopTotal, halfEdgesPerLoop, halfEdgeTotal))
    return false;
  for (std::int32_t h = 0; h < halfEdgeTotal; ++h)
    if (vertexOfHalfEdge[h] < 0 || vertexOfHalfEdge[h] >= vertices) return false;
  // Up to here the input is only read, so a refused call leaves the mesh as it was. The argument
  // order differs from build's own: half-edges, loops, then faces.
  if (!reserve(vertices, halfEdgeTotal, loopTotal, faces)) return false;
  vertexCount = vertices;
  halfEdgeCount = halfEdgeTotal;
  loopCount = loopTotal;
  faceCount = faces;

  std::fill(vertexHalfEdge, vertexHalfEdge + vertexCount, -1);
  // Later half-edges overwrite earlier ones, so the highest-numbered one starting at a vertex
  // stays; a vertex nothing starts from keeps -1.
  for (std::int32_t h = 0; h < halfEdgeCount; ++h) vertexHalfEdge[vertexOfHalfEdge[h]] = h;

  for (std::int32_t l = 0, first = 0; l < loopCount; first += halfEdgesPerLoop[l++]) {
    std::int32_t n = halfEdgesPerLoop[l];
    for (std::int32_t k = 0; k < n; ++k) {
      HalfEdge& e = halfEdges[first + k];
      e.vertex = vertexOfHalfEdge[first + k];
      e.twin = -1;
      // The remainder closes the ring: with first 8 and n 4, k 3 gives next 8 and k 0 gives prev
      // 11. Adding n before taking 1 away keeps the dividend from going negative, and an empty
      // loop never reaches the division.
      e.next = first + (k + 1) % n;
      e.prev = first + (k + n - 1) % n;
      e.loop = l;
    }
  }
  // This needs its own pass, because the next half-edge may not have its vertex yet in the pass
  // above. It must come before findTwins, which compares both ends.
  for (std::int32_t h = 0; h < halfEdgeCount; ++h) halfEdges[h].endVertex = halfEdges[halfEdges[h].next].vertex;
  if (!findTwins()) return false;

  for (std::int32_t f = 0, first = 0; f < faceCount; first += loopsPerFace[f++]) {
    std::int32_t n = loopsPerFace[f];
    for (std::int32_t k = 0; k < n; ++k) {
      Loop& loop = loops[first + k];
      loop.next = first + (k + 1) % n;
      loop.prev = first + (k + n - 1) % n;
      loop.face = f;
    }
    // Without the test an empty face would name the first loop of a later face, or one past the
    // end.
    faceLoops[f] = n > 0 ? first : -1;
  }
  for (std::int32_t l = 0, first = 0; l < loopCount; first += halfEdgesPerLoop[l++])
    loops[l].firstHalfEdge = halfEdgesPerLoop[l] > 0 ? first : -1;
  return true;
}

bool PolygonMesh::findTwins() {
  WorkArray byLarger(halfEdgeCount), sorted(halfEdgeCount);
  if (!byLarger.ok || !sorted.ok) return false;
  for (std::int32_t h = 0; h < halfEdgeCount; ++h) sorted.items[h] = h;
  auto smaller = [&](std::int32_t h) { return std::min(halfEdges[h].vertex, halfEdges[h].endVertex); };
  auto larger = [&](std::int32_t h) { return std::max(halfEdges[h].vertex, halfEdges[h].endVertex); };
  // Sorting by the larger end and then, stably, by the smaller orders the half-edges by both ends
  // whichever way they run. Those on one edge end up side by side: 3 to 5 and 5 to 3 both sort as
  // 3, 5.
  if (!sortByKey(halfEdgeCount, sorted.items, byLarger.items, vertexCount, larger) ||
      !sortByKey(halfEdgeCount, byLarger.items, sorted.items, vertexCount, smaller))
    return false;
  for (std::int32_t i = 0, j; i < halfEdgeCount; i = j) {
    for (j = i + 1; j < halfEdgeCount && smaller(sorted.items[j]) == smaller(sorted.items[i]) &&
                    larger(sorted.items[j]) == larger(sorted.items[i]);
         ++j) {
    }
    // Only an edge run once each way by two half-edges has twins.
    HalfEdge& a = halfEdges[sorted.items[i]];
    // Runs of any other length keep the -1 that build wrote. Both half-edges of a run have the
    // same two ends, so comparing one start with the other's end is enough to tell opposite
    // directions from equal ones.
    if (j - i != 2 || a.vertex != halfEdges[sorted.items[i + 1]].endVertex) continue;
    a.twin = sorted.items[i + 1];
    halfEdges[sorted.items[i + 1]].twin = sorted.items[i];
  }
  return true;
}

bool PolygonMesh::buildFromPolygons(std::int32_t vertices, std::int32_t polygonCount,
                                    const std::int32_t* verticesPerPolygon, std::int32_t indexCount,
                                    const std::int32_t* indices) {
  // Tested ahead of build's own check, because the count sizes the work array first.
  if (polygonCount < 0) return false;
  WorkArray ones(polygonCount);
  if (!ones.ok) return false;
  std::fill(ones.items, ones.items + polygonCount, 1);
  // With one loop in each face, a polygon, its loop and its face share one index.
  return build(vertices, polygonCount, ones.items, polygonCount, verticesPerPolygon, indexCount, indices);
}

std::int32_t PolygonMesh::faceOfHalfEdge(std::int32_t h) const {
  // A half-edge stores only its loop, so the face is read from there; -1 can also come from a loop
  // without a face. h itself is not checked.
  std::int32_t loop = halfEdges[h].loop;
  return loop == -1 ? -1 : loops[loop].face;
}

void PolygonMesh::destroy() {
  detail::freeEntries(vertexHalfEdge);
  detail::freeEntries(halfEdges);
  detail::freeEntries(loops);
  detail::freeEntries(faceLoops);
  // Clearing pointers and capacities lets the mesh be built again and keeps the destructor from
  // freeing the old arrays twice.
  vertexHalfEdge = faceLoops = nullptr;
  halfEdges = nullptr;
  loops = nullptr;
  vertexCapacity = halfEdgeCapacity = faceCapacity = loopCapacity = 0;
  vertexCount = halfEdgeCount = faceCount = loopCount = 0;
}

bool PolygonMesh::resize(std::int32_t vertices, std::int32_t halfEdgeRoom, std::int32_t loopRoom,
                         std::int32_t faces) {
  if (!detail::resizeEntries(&vertexHalfEdge, vertices)) return false;
  // Each capacity is recorded right after its own array changes, so a stop further down leaves the
  // earlier ones correct. Counts are not touched; lengths should not fall below them.
  vertexCapacity = vertices;
  if (!detail::resizeEntries(&halfEdges, halfEdgeRoom)) return false;
  halfEdgeCapacity = halfEdgeRoom;
  if (!detail::resizeEntries(&loops, loopRoom)) return false;
  loopCapacity = loopRoom;
  if (!detail::resizeEntries(&faceLoops, faces)) return false;
  faceCapacity = faces;
  return true;
}

bool PolygonMesh::reserve(std::int32_t vertices, std::int32_t halfEdgeRoom, std::int32_t loopRoom,
                          std::int32_t faces) {
  return resize(detail::grownCapacity(vertexCapacity, vertices), detail::grownCapacity(halfEdgeCapacity, halfEdgeRoom),
                detail::grownCapacity(loopCapacity, loopRoom), detail::grownCapacity(faceCapacity, faces));
}

bool PolygonMesh::copyFrom(const PolygonMesh& other) {
  // Copying a range onto itself is not allowed for std::copy, and there is nothing to do.
  if (&other == this) return true;
  if (!reserve(other.vertexCount, other.halfEdgeCount, other.loopCount, other.faceCount)) return false;
  vertexCount = other.vertexCount;
  halfEdgeCount = other.halfEdgeCount;
  loopCount = other.loopCount;
  faceCount = other.faceCount;
  // The links are indices, not pointers, so plain copies stay correct in the new arrays.
  std::copy(other.vertexHalfEdge, other.vertexHalfEdge + vertexCount, vertexHalfEdge);
  std::copy(other.halfEdges, other.halfEdges + halfEdgeCount, halfEdges);
  std::copy(other.loops, other.loops + loopCount, loops);
  std::copy(other.faceLoops, other.faceLoops + faceCount, faceLoops);
  return true;
}

bool PolygonMesh::isStorageValid() const {
  auto holds = [](std::int32_t capacity, std::int32_t count, const void* items) {
    // A null array is accepted only with zero capacity. The links inside are not looked at;
    // validate does that.
    return count >= 0 && capacity >= count && (capacity == 0 || items);
  };
  return holds(vertexCapacity, vertexCount, vertexHalfEdge) && holds(halfEdgeCapacity, halfEdgeCount, halfEdges) &&
         holds(loopCapacity, loopCount, loops) && holds(faceCapacity, faceCount, faceLoops);
}

std::int32_t PolygonMesh::halfEdgeCountOfLoop(std::int32_t loop) const {
  std::int32_t first = loops[loop].firstHalfEdge;
  if (first == -1) return 0;
  // Bounded by the half-edges, so a broken ring cannot hold the walk.
  std::int32_t n = 1;
  // A ring 4, 5, 6 and back to 4 counts 3. If 6 led back to 5 instead, the walk would stop at
  // halfEdgeCount.
  for (std::int32_t h = halfEdges[first].next; h != first && n < halfEdgeCount; h = halfEdges[h].next) ++n;
  return n;
}

std::int32_t PolygonMesh::loopCountOfFace(std::int32_t face) const {
  std::int32_t first = faceLoops[face];
  if (first == -1) return 0;
  std::int32_t n = 1;
  // Bounded by the loop count for the same reason as the walk over half-edges.
  for (std::int32_t l = loops[first].next; l != first && n < loopCount; l = loops[l].next) ++n;
  return n;
}

std::int32_t PolygonMesh::halfEdgeCountOfFace(std::int32_t face) const {
  std::int32_t sum = 0;
  // For a face without loops n is 0, so the starting l of -1 is never used as an index.
  for (std::int32_t k = 0, l = faceLoops[face], n = loopCountOfFace(face); k < n; ++k, l = loops[l].next)
    sum += halfEdgeCountOfLoop(l);
  return sum;
}

void PolygonMesh::numberLoopsInFaces(std::int32_t length, std::int32_t* out) const {
  // length may be smaller or larger than the loop count: loops past it are skipped, and spare
  // entries keep -1.
  std::fill(out, out + length, -1);
  for (std::int32_t f = 0; f < faceCount; ++f)
    for (std::int32_t k = 0, l = faceLoops[f], n = loopCountOfFace(f); k < n; ++k, l = loops[l].next)
      if (l < length) out[l] = k;
}

void PolygonMesh::numberHalfEdgesInLoops(std::int32_t length, std::int32_t* out) const {
  std::fill(out, out + length, -1);
  for (std::int32_t l = 0; l < loopCount; ++l)
    for (std::int32_t k = 0, h = loops[l].firstHalfEdge, n = halfEdgeCountOfLoop(l); k < n; ++k, h = halfEdges[h].next)
      if (h < length) out[h] = k;
}

void PolygonMesh::numberHalfEdgesInFaces(std::int32_t length, std::int32_t* out) const {
  std::fill(out, out + length, -1);
  for (std::int32_t f = 0; f < faceCount; ++f) {
    // Runs on from loop to loop within a face: loops of 4 and 3 half-edges get 0 to 3 and 4 to 6.
    std::int32_t position = 0;
    for (std::int32_t k = 0, l = faceLoops[f], n = loopCountOfFace(f); k < n; ++k, l = loops[l].next)
      for (std::int32_t i = 0, h = loops[l].firstHalfEdge, m = halfEdgeCountOfLoop(l); i < m;
           ++i, h = halfEdges[h].next, ++position)
        if (h < length) out[h] = position;
  }
}

}  // namespace nav::navgrh
