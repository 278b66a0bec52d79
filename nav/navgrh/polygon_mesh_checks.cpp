/*
 * Checks that a half-edge mesh hangs together, copies chosen faces out of one mesh into another
 * and tests whether two meshes connect alike. The flag and map sets hold one container per element
 * kind and pass each call on to the four. selectFaces marks what belongs to the listed faces, the
 * maps number the marked elements, and extractFaces rewrites the links through those maps. match
 * walks two meshes in step from a pair of seed half-edges and records the partners in maps.
 */
#include <algorithm>

#include "nav/navgrh/polygon_mesh.h"

// The mesh's connectivity check, the extraction of chosen faces and the
// matching of two meshes, with the four-kind container sets they use.
namespace nav::navgrh {

void PolygonMesh::FlagSet::init() {
  vertices.init(), halfEdges.init(), loops.init(), faces.init();
}
void PolygonMesh::FlagSet::destroy() {
  vertices.destroy(), halfEdges.destroy(), loops.destroy(), faces.destroy();
}
bool PolygonMesh::FlagSet::isValid() const {
  return vertices.isValid() && halfEdges.isValid() && loops.isValid() && faces.isValid();
}
bool PolygonMesh::FlagSet::resize(std::int32_t v, std::int32_t h, std::int32_t l, std::int32_t f) {
  // The chain stops at the first failure, so the kinds after it keep their former size. The other
  // calls joined this way, here and in the map set, stop likewise.
  return vertices.resize(v) && halfEdges.resize(h) && loops.resize(l) && faces.resize(f);
}
bool PolygonMesh::FlagSet::reserve(std::int32_t v, std::int32_t h, std::int32_t l, std::int32_t f) {
  return vertices.reserve(v) && halfEdges.reserve(h) && loops.reserve(l) && faces.reserve(f);
}
bool PolygonMesh::FlagSet::shrinkToFit() {
  return vertices.shrinkToFit() && halfEdges.shrinkToFit() && loops.shrinkToFit() && faces.shrinkToFit();
}
void PolygonMesh::FlagSet::clear() {
  vertices.clear(), halfEdges.clear(), loops.clear(), faces.clear();
}
bool PolygonMesh::FlagSet::reset(std::int32_t v, std::int32_t h, std::int32_t l, std::int32_t f) {
  return vertices.reset(v) && halfEdges.reset(h) && loops.reset(l) && faces.reset(f);
}

void PolygonMesh::IndexMapSet::init() {
  vertices.init(), halfEdges.init(), loops.init(), faces.init();
}
void PolygonMesh::IndexMapSet::destroy() {
  vertices.destroy(), halfEdges.destroy(), loops.destroy(), faces.destroy();
}
bool PolygonMesh::IndexMapSet::isValid() const {
  return vertices.isValid() && halfEdges.isValid() && loops.isValid() && faces.isValid();
}
bool PolygonMesh::IndexMapSet::resize(std::int32_t v, std::int32_t h, std::int32_t l, std::int32_t f) {
  return vertices.resize(v) && halfEdges.resize(h) && loops.resize(l) && faces.resize(f);
}
bool PolygonMesh::IndexMapSet::reserve(std::int32_t v, std::int32_t h, std::int32_t l, std::int32_t f) {
  return vertices.reserve(v) && halfEdges.reserve(h) && loops.reserve(l) && faces.reserve(f);
}
bool PolygonMesh::IndexMapSet::shrinkToFit() {
  return vertices.shrinkToFit() && halfEdges.shrinkToFit() && loops.shrinkToFit() && faces.shrinkToFit();
}
bool PolygonMesh::IndexMapSet::reset(std::int32_t v, std::int32_t h, std::int32_t l, std::int32_t f, std::int32_t tv,
                                     std::int32_t th, std::int32_t tl, std::int32_t tf) {
  // The first four counts size the side mapped from, the last four the side mapped to; each kind
  // takes one of both.
  return vertices.reset(v, tv) && halfEdges.reset(h, th) && loops.reset(l, tl) && faces.reset(f, tf);
}
bool PolygonMesh::IndexMapSet::copyFrom(const IndexMapSet& o) {
  return vertices.copyFrom(o.vertices) && halfEdges.copyFrom(o.halfEdges) && loops.copyFrom(o.loops) &&
         faces.copyFrom(o.faces);
}
bool PolygonMesh::IndexMapSet::invert(const IndexMapSet& o) {
  return vertices.invert(o.vertices) && halfEdges.invert(o.halfEdges) && loops.invert(o.loops) &&
         faces.invert(o.faces);
}
bool PolygonMesh::IndexMapSet::compose(const IndexMapSet& a, const IndexMapSet& b) {
  return vertices.compose(a.vertices, b.vertices) && halfEdges.compose(a.halfEdges, b.halfEdges) &&
         loops.compose(a.loops, b.loops) && faces.compose(a.faces, b.faces);
}
bool PolygonMesh::IndexMapSet::compactFromFlags(const FlagSet& flags) {
  return vertices.compactFromFlags(flags.vertices) && halfEdges.compactFromFlags(flags.halfEdges) &&
         loops.compactFromFlags(flags.loops) && faces.compactFromFlags(flags.faces);
}
bool PolygonMesh::IndexMapSet::isTotal() const {
  return vertices.isTotal() && halfEdges.isTotal() && loops.isTotal() && faces.isTotal();
}

namespace {

bool inRange(std::int32_t i, std::int32_t n) { return i >= 0 && i < n; }
// -1 is the one value that stands for no link; other negative numbers are refused.
bool noneOrIn(std::int32_t i, std::int32_t n) { return i == -1 || inRange(i, n); }

}  // namespace

bool PolygonMesh::checkVertices() const {
  for (std::int32_t v = 0; v < vertexCount; ++v) {
    std::int32_t h = vertexHalfEdge[v];
    // The range test must come first, as the index is used right after it. -1 is accepted without
    // searching for a half-edge that starts here.
    if (h != -1 && (!inRange(h, halfEdgeCount) || halfEdges[h].vertex != v)) return false;
  }
  return true;
}

bool PolygonMesh::checkHalfEdges() const {
  for (std::int32_t h = 0; h < halfEdgeCount; ++h) {
    const HalfEdge& e = halfEdges[h];
    if (!noneOrIn(e.vertex, vertexCount) || !noneOrIn(e.endVertex, vertexCount) || !noneOrIn(e.loop, loopCount))
      return false;
    if (e.twin != -1) {
      if (!inRange(e.twin, halfEdgeCount)) return false;
      const HalfEdge& t = halfEdges[e.twin];
      // Twins must name each other and run the edge in opposite directions: if 0 runs 3 to 5 with
      // twin 7, then 7 must run 5 to 3 with twin 0.
      if (t.twin != h || t.vertex != e.endVertex || t.endVertex != e.vertex) return false;
    }
    if (!inRange(e.next, halfEdgeCount) || !inRange(e.prev, halfEdgeCount)) return false;
    const HalfEdge& n = halfEdges[e.next];
    const HalfEdge& p = halfEdges[e.prev];
    // next and prev must undo each other, so no two half-edges share a next and following next
    // returns to the start. As neighbours also agree on the loop, one ring never mixes loops.
    if (n.vertex != e.endVertex || n.prev != h || n.loop != e.loop) return false;
    if (p.endVertex != e.vertex || p.next != h || p.loop != e.loop) return false;
  }
  return true;
}

bool PolygonMesh::checkLoops() const {
  for (std::int32_t l = 0; l < loopCount; ++l) {
    const Loop& loop = loops[l];
    if (loop.firstHalfEdge != -1 &&
        (!inRange(loop.firstHalfEdge, halfEdgeCount) || halfEdges[loop.firstHalfEdge].loop != l))
      return false;
    // A loop may lack a face, but never a next or prev: one alone in its ring points to itself.
    if (!noneOrIn(loop.face, faceCount) || !inRange(loop.next, loopCount) || !inRange(loop.prev, loopCount))
      return false;
    // The same agreement as for half-edges, so the ring of loops closes and stays within one face.
    if (loops[loop.next].prev != l || loops[loop.next].face != loop.face) return false;
    if (loops[loop.prev].next != l || loops[loop.prev].face != loop.face) return false;
  }
  return true;
}

bool PolygonMesh::checkFaces() const {
  for (std::int32_t f = 0; f < faceCount; ++f) {
    std::int32_t l = faceLoops[f];
    if (l != -1 && (!inRange(l, loopCount) || loops[l].face != f)) return false;
  }
  return true;
}

// Every half-edge naming a loop lies on a loop's ring, every loop naming a
// face on a face's ring. The rings close: the checks before made next and
// prev agree.
bool PolygonMesh::ringsCover() const {
  FlagArray seen;
  // Running out of memory here gives the same false as a broken mesh.
  if (!seen.reset(halfEdgeCount)) return false;
  for (std::int32_t l = 0; l < loopCount; ++l) {
    std::int32_t first = loops[l].firstHalfEdge;
    if (first == -1) continue;
    std::int32_t h = first;
    // Marking before comparing covers a ring of one, whose next is itself. The walk has no bound
    // and ends only because next and prev were found to agree.
    do {
      seen.set(h, 1);
      h = halfEdges[h].next;
    } while (h != first);
  }
  // This finds a second ring that names the same loop. If loop 0 starts at half-edge 0 with ring
  // 0, 1, 2, and 3, 4, 5 form another ring naming loop 0, the last three stay unmarked.
  for (std::int32_t h = 0; h < halfEdgeCount; ++h)
    if (halfEdges[h].loop != -1 && !seen.get(h)) return false;
  // The same array now serves the loops, so the marks of the half-edges must be gone before the
  // second walk.
  if (!seen.reset(loopCount)) return false;
  for (std::int32_t f = 0; f < faceCount; ++f) {
    std::int32_t first = faceLoops[f];
    if (first == -1) continue;
    std::int32_t l = first;
    do {
      seen.set(l, 1);
      l = loops[l].next;
    } while (l != first);
  }
  for (std::int32_t l = 0; l < loopCount; ++l)
    if (loops[l].face != -1 && !seen.get(l)) return false;
  return true;
}

bool PolygonMesh::validate() const {
  // The order matters: ringsCover indexes and walks without tests of its own, so the ranges and
  // closed rings must be established first.
  return checkVertices() && checkHalfEdges() && checkLoops() && checkFaces() && ringsCover();
}

bool PolygonMesh::selectFaces(std::int32_t listCount, const std::int32_t* faces, FlagSet* flags) const {
  if (!flags->reset(vertexCount, halfEdgeCount, loopCount, faceCount)) return false;
  // Selection flows downwards from here: faces decide their loops, loops their half-edges,
  // half-edges their vertices. Each step reads the flags of the one before, so the order is fixed.
  // A loop without a face, or a half-edge without a loop, is left out.
  if (!flags->faces.resetFromList(faceCount, listCount, faces)) return false;
  for (std::int32_t l = 0; l < loopCount; ++l)
    flags->loops.set(l, inRange(loops[l].face, faceCount) ? flags->faces.get(loops[l].face) : 0);
  for (std::int32_t h = 0; h < halfEdgeCount; ++h)
    flags->halfEdges.set(h, inRange(halfEdges[h].loop, loopCount) ? flags->loops.get(halfEdges[h].loop) : 0);
  // Vertices are only ever set to 1 below, so they must start from zero; loops and half-edges get
  // a value for each index. A vertex shared by several faces is kept as soon as one kept half-edge
  // starts there. End vertices need no marking of their own, being the start of the next half-edge
  // on the ring.
  flags->vertices.clear();
  for (std::int32_t h = 0; h < halfEdgeCount; ++h)
    if (flags->halfEdges.get(h) && inRange(halfEdges[h].vertex, vertexCount)) flags->vertices.set(halfEdges[h].vertex, 1);
  return true;
}

bool PolygonMesh::extractFaces(const PolygonMesh& source, std::int32_t listCount, const std::int32_t* faces,
                               IndexMapSet* maps) {
  // The fill below reads source while writing this mesh, so the two must be distinct.
  if (&source == this) return false;
  FlagSet kept;
  if (!source.selectFaces(listCount, faces, &kept) || !maps->compactFromFlags(kept)) return false;
  const IndexMap &vm = maps->vertices, &hm = maps->halfEdges, &lm = maps->loops, &fm = maps->faces;
  // The last step that can fail. Until it succeeds the counts and contents here are unchanged,
  // though maps has already been rewritten.
  if (!reserve(vm.targetCount, hm.targetCount, lm.targetCount, fm.targetCount)) return false;
  vertexCount = vm.targetCount;
  halfEdgeCount = hm.targetCount;
  loopCount = lm.targetCount;
  faceCount = fm.targetCount;
  for (std::int32_t v = 0; v < source.vertexCount; ++v)
    if (inRange(vm.get(v), vertexCount)) vertexHalfEdge[vm.get(v)] = hm.apply(source.vertexHalfEdge[v]);
  for (std::int32_t h = 0; h < source.halfEdgeCount; ++h) {
    // A dropped element has no place in this mesh, so its entry is passed over.
    if (!inRange(hm.get(h), halfEdgeCount)) continue;
    const HalfEdge& e = source.halfEdges[h];
    // Whole loops are kept or dropped, so in a valid source next and prev of a kept half-edge are
    // kept too; only its twin may lie on a face left out. The values follow the field order of
    // HalfEdge, and as all are int32, reordering the fields would mix them up without an error.
    halfEdges[hm.get(h)] = HalfEdge{vm.apply(e.vertex), vm.apply(e.endVertex), hm.apply(e.twin),
                                    hm.apply(e.next),   hm.apply(e.prev),      lm.apply(e.loop)};
  }
  for (std::int32_t l = 0; l < source.loopCount; ++l) {
    if (!inRange(lm.get(l), loopCount)) continue;
    const Loop& loop = source.loops[l];
    // Whole faces are chosen, so the ring of loops stays complete as well. The values follow the
    // field order of Loop.
    loops[lm.get(l)] = Loop{hm.apply(loop.firstHalfEdge), lm.apply(loop.next), lm.apply(loop.prev), fm.apply(loop.face)};
  }
  for (std::int32_t f = 0; f < source.faceCount; ++f)
    if (inRange(fm.get(f), faceCount)) faceLoops[fm.get(f)] = lm.apply(source.faceLoops[f]);
  return true;
}

namespace {

// x of one mesh with y of the other: both none, or a pairing that agrees
// with what was paired before and takes no element of the other twice.
bool pairUp(IndexMap& map, FlagArray& used, std::int32_t x, std::int32_t y) {
  // With 4 already paired to 9, asking for 4 and 9 again succeeds, while 4 and 8 fails on the map
  // and 6 and 9 fails on used.
  if ((x == -1) != (y == -1)) return false;
  if (x == -1) return true;
  if (map.get(x) != -1) return map.get(x) == y;
  if (used.get(y)) return false;
  map.set(x, y);
  used.set(y, 1);
  return true;
}

}  // namespace

bool PolygonMesh::match(std::int32_t halfEdge, const PolygonMesh& other, std::int32_t otherHalfEdge, bool* matched,
                        IndexMapSet* maps) const {
  // A seed that is no half-edge would queue past the room reserved.
  if (!noneOrIn(halfEdge, halfEdgeCount) || !noneOrIn(otherHalfEdge, other.halfEdgeCount)) {
    *matched = false;
    return true;
  }
  IndexQueue queue;
  FlagSet used;
  // A half-edge is queued only while it has no partner, so each enters at most once and this room
  // is enough.
  if (!queue.reserve(halfEdgeCount)) return false;
  queue.clear();
  if (!used.reset(other.vertexCount, other.halfEdgeCount, other.loopCount, other.faceCount) ||
      !maps->reset(vertexCount, halfEdgeCount, loopCount, faceCount, other.vertexCount, other.halfEdgeCount,
                   other.loopCount, other.faceCount))
    return false;
  auto pairHalfEdges = [&](std::int32_t x, std::int32_t y) {
    // Must come before pairUp, which sets the map entry and would hide that x is new. If pairUp
    // then refuses, x sits in the queue without a partner, but matched turns false and the loop
    // ends before it is popped.
    if (x != -1 && maps->halfEdges.get(x) == -1) queue.push(x);
    return pairUp(maps->halfEdges, used.halfEdges, x, y);
  };
  // Half-edges do not store a face, so it is taken from the loop, with -1 passed through as none.
  auto faceOf = [](const PolygonMesh& m, std::int32_t loop) { return loop == -1 ? -1 : m.loops[loop].face; };
  *matched = pairHalfEdges(halfEdge, otherHalfEdge);
  // Once the seeds are paired, every other pairing is forced by the links, so nothing is tried
  // twice or undone. The first disagreement ends the walk, and the order in which half-edges are
  // taken does not change the answer.
  while (*matched && !queue.isEmpty()) {
    std::int32_t a = queue.pop();
    const HalfEdge& ea = halfEdges[a];
    const HalfEdge& eb = other.halfEdges[maps->halfEdges.get(a)];
    *matched = pairHalfEdges(ea.twin, eb.twin) && pairHalfEdges(ea.next, eb.next) &&
               pairHalfEdges(ea.prev, eb.prev) && pairUp(maps->vertices, used.vertices, ea.vertex, eb.vertex) &&
               pairUp(maps->vertices, used.vertices, ea.endVertex, eb.endVertex) &&
               pairUp(maps->loops, used.loops, ea.loop, eb.loop) &&
               pairUp(maps->faces, used.faces, faceOf(*this, ea.loop), faceOf(other, eb.loop));
  }
  // The walk reaches only what is linked to the seed, so a separate piece of this mesh is still
  // unpaired here. Two seeds of -1 pass the walk with nothing queued, and the answer then rests on
  // this test alone.
  if (*matched) *matched = maps->isTotal();
  // true says only that the comparison ran; the answer is in matched, which is not written when
  // memory runs out.
  return true;
}

}  // namespace nav::navgrh
