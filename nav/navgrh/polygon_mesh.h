#pragma once

#include <cstdint>

#include "nav/navgrh/mesh_containers.h"

// How the walkable polygons meet, for the build of the navigation data: a
// half-edge mesh in which every polygon edge is a half-edge, and two that run
// one edge in opposite directions are twins. An edge without a twin lies on
// the border of the walkable area. The game loads built data and never
// makes one.
namespace nav::navgrh {

class PolygonMesh {
 public:
  struct HalfEdge {
    std::int32_t vertex;     // its start
    std::int32_t endVertex;  // the start of its next
    std::int32_t twin;       // -1 on the border, or for an edge shared any other way
    std::int32_t next;
    std::int32_t prev;
    std::int32_t loop;
  };
  struct Loop {
    std::int32_t firstHalfEdge;  // -1 for an empty loop
    std::int32_t next;           // among the loops of its face
    std::int32_t prev;
    std::int32_t face;
  };

  // One flag array or index map per element kind, in this order.
  struct FlagSet {
    void init();
    void destroy();
    bool isValid() const;
    bool resize(std::int32_t v, std::int32_t h, std::int32_t l, std::int32_t f);
    bool reserve(std::int32_t v, std::int32_t h, std::int32_t l, std::int32_t f);
    bool shrinkToFit();
    void clear();
    bool reset(std::int32_t v, std::int32_t h, std::int32_t l, std::int32_t f);
    FlagArray vertices, halfEdges, loops, faces;
  };
  struct IndexMapSet {
    void init();
    void destroy();
    bool isValid() const;
    bool resize(std::int32_t v, std::int32_t h, std::int32_t l, std::int32_t f);
    bool reserve(std::int32_t v, std::int32_t h, std::int32_t l, std::int32_t f);
    bool shrinkToFit();
    bool reset(std::int32_t v, std::int32_t h, std::int32_t l, std::int32_t f, std::int32_t tv, std::int32_t th,
               std::int32_t tl, std::int32_t tf);
    bool copyFrom(const IndexMapSet& other);
    bool invert(const IndexMapSet& other);
    bool compose(const IndexMapSet& first, const IndexMapSet& second);
    bool compactFromFlags(const FlagSet& flags);
    bool isTotal() const;
    IndexMap vertices, halfEdges, loops, faces;
  };

  PolygonMesh() = default;
  PolygonMesh(const PolygonMesh&) = delete;
  PolygonMesh& operator=(const PolygonMesh&) = delete;
  ~PolygonMesh() { destroy(); }

  // Loops are numbered face after face, half-edges loop after loop;
  // vertexOfHalfEdge gives each half-edge's start in ring order. False for a
  // vertex outside [0, vertexCount), a negative count, per-face or per-loop
  // counts that do not sum to loopCount and halfEdgeCount, or no memory.
  bool build(std::int32_t vertexCount, std::int32_t faceCount, const std::int32_t* loopsPerFace,
             std::int32_t loopCount, const std::int32_t* halfEdgesPerLoop, std::int32_t halfEdgeCount,
             const std::int32_t* vertexOfHalfEdge);
  // One loop per polygon, the polygons' corner indices one after another.
  bool buildFromPolygons(std::int32_t vertexCount, std::int32_t polygonCount, const std::int32_t* verticesPerPolygon,
                         std::int32_t indexCount, const std::int32_t* indices);
  std::int32_t faceOfHalfEdge(std::int32_t h) const;
  void destroy();

  // Arrays of exactly these lengths, in the order vertices, half-edges,
  // loops, faces, stopping at the first that cannot be had.
  bool resize(std::int32_t vertices, std::int32_t halfEdges, std::int32_t loops, std::int32_t faces);
  bool reserve(std::int32_t vertices, std::int32_t halfEdges, std::int32_t loops, std::int32_t faces);
  bool shrinkToFit() { return resize(vertexCount, halfEdgeCount, loopCount, faceCount); }
  // A failed copy leaves the counts and contents as they were.
  bool copyFrom(const PolygonMesh& other);
  bool isStorageValid() const;

  // Unchecked accessors.
  std::int32_t get(std::int32_t HalfEdge::*field, std::int32_t h) const { return halfEdges[h].*field; }
  void set(std::int32_t HalfEdge::*field, std::int32_t h, std::int32_t value) { halfEdges[h].*field = value; }
  std::int32_t* address(std::int32_t HalfEdge::*field, std::int32_t h) { return &(halfEdges[h].*field); }
  std::int32_t get(std::int32_t Loop::*field, std::int32_t l) const { return loops[l].*field; }
  void set(std::int32_t Loop::*field, std::int32_t l, std::int32_t value) { loops[l].*field = value; }
  std::int32_t* address(std::int32_t Loop::*field, std::int32_t l) { return &(loops[l].*field); }
  std::int32_t getVertexHalfEdge(std::int32_t v) const { return vertexHalfEdge[v]; }
  void setVertexHalfEdge(std::int32_t v, std::int32_t h) { vertexHalfEdge[v] = h; }
  std::int32_t* vertexHalfEdgeAddress(std::int32_t v) { return &vertexHalfEdge[v]; }
  std::int32_t getFaceLoop(std::int32_t f) const { return faceLoops[f]; }
  void setFaceLoop(std::int32_t f, std::int32_t l) { faceLoops[f] = l; }
  std::int32_t* faceLoopAddress(std::int32_t f) { return &faceLoops[f]; }

  std::int32_t halfEdgeCountOfLoop(std::int32_t loop) const;
  std::int32_t loopCountOfFace(std::int32_t face) const;
  std::int32_t halfEdgeCountOfFace(std::int32_t face) const;
  // Positions on the rings, into out's first length entries (-1 off every ring).
  void numberLoopsInFaces(std::int32_t length, std::int32_t* out) const;
  void numberHalfEdgesInLoops(std::int32_t length, std::int32_t* out) const;
  void numberHalfEdgesInFaces(std::int32_t length, std::int32_t* out) const;

  // The connectivity check; an empty mesh is valid.
  bool validate() const;
  // The listed faces and everything on them; false for a listed index that
  // is no face, or no memory.
  bool selectFaces(std::int32_t listCount, const std::int32_t* faces, FlagSet* flags) const;
  // This mesh becomes source's listed faces, numbered compactly; maps go
  // from source's numbering to this one's.
  bool extractFaces(const PolygonMesh& source, std::int32_t listCount, const std::int32_t* faces, IndexMapSet* maps);
  // Whether every element of this mesh is reached from halfEdge and pairs
  // one to one with other's, walked out from otherHalfEdge; false only when
  // memory runs out.
  bool match(std::int32_t halfEdge, const PolygonMesh& other, std::int32_t otherHalfEdge, bool* matched,
             IndexMapSet* maps) const;

  std::int32_t vertexCapacity = 0;
  std::int32_t halfEdgeCapacity = 0;
  std::int32_t faceCapacity = 0;
  std::int32_t loopCapacity = 0;
  std::int32_t vertexCount = 0;
  std::int32_t halfEdgeCount = 0;
  std::int32_t faceCount = 0;
  std::int32_t loopCount = 0;
  std::int32_t* vertexHalfEdge = nullptr;  // the last half-edge starting there, or -1
  HalfEdge* halfEdges = nullptr;
  Loop* loops = nullptr;
  std::int32_t* faceLoops = nullptr;  // each face's first loop, or -1

 private:
  bool checkVertices() const;
  bool checkHalfEdges() const;
  bool checkLoops() const;
  bool checkFaces() const;
  bool ringsCover() const;
  bool findTwins();
};

}  // namespace nav::navgrh
