#pragma once

#include <cstdint>

// The project's physics data: the bodies, shapes, constraints, phantoms and
// actions of a prop or a level, as tools/physdata writes them and
// readPhysicsData builds them. Every number is little-endian and every field
// fixed-width; records are read by offset, never mapped.
//   Header (104 bytes): magic "VPHY", version, total size of the blob, a
//   reserved word, then eleven tables as {offset from the blob's start, count}
//   in the order of TableIndex. A table's records follow each other.
//   A shape names other shapes (children, a tree's or a translate's child)
//   only by indices below its own: children precede their parents, so no
//   cycle can be written. Bodies, constraints, phantoms and actions belong to
//   the system whose range holds them; constraint bodies are indices into that
//   system's bodies. Names are zero-terminated in 32 bytes. Property keys are
//   the CRC-32 of the property's name, values 8 bytes; an action's payload is
//   bytes of the payload table that its kind's reader interprets.
namespace platform::physics::data {

inline constexpr char kMagic[4] = {'V', 'P', 'H', 'Y'};
inline constexpr std::uint32_t kVersion = 1;
inline constexpr std::uint32_t kNameSize = 32;
inline constexpr std::uint32_t kNoBody = 0xFFFFFFFFu;

enum TableIndex : std::uint32_t {
  kTableShapes,
  kTableChildren,   // u32 shape indices of lists
  kTableVertices,   // three f32 each
  kTableTriangles,  // three u32 vertex indices each
  kTableBodies,
  kTableProperties,
  kTableSystems,
  kTableConstraints,
  kTablePhantoms,
  kTableActions,
  kTablePayload,  // bytes
  kTableCount
};

inline constexpr std::uint32_t kHeaderSize = 16 + 8 * kTableCount;

enum ShapeKind : std::uint32_t {
  kShapeBox = 1,        // vector: half extents
  kShapeHull = 2,       // first, count: vertices
  kShapeTranslate = 3,  // first: the child; vector: the translation
  kShapeList = 4,       // first, count: entries of the children table
  kShapeTree = 5,       // first: the list or triangle mesh it is built over
  kShapeMesh = 6,       // first, count: vertices; indexFirst, indexCount: triangles
};

enum ConstraintKind : std::uint32_t {
  kConstraintBallAndSocket = 1,
  kConstraintHinge = 2,
};

// Record sizes; the offsets of each record's fields are in the comments.
inline constexpr std::uint32_t kShapeRecordSize = 48;
// kind 0, first 4, count 8, indexFirst 12, indexCount 16, radius 20 (f32),
// reserved 24 and 28, vector 32 (four f32).
inline constexpr std::uint32_t kBodyRecordSize = 112;
// name 0, shape 32, motion type 36, filter word 40, mass 44, friction 48,
// restitution 52, linear damping 56, angular damping 60 (all f32), position 64
// (three f32), rotation 76 (quaternion x y z w), local centre of mass 92
// (three f32), property first 104, property count 108.
inline constexpr std::uint32_t kPropertyRecordSize = 16;
// key 0, reserved 4, value 8 (u64).
inline constexpr std::uint32_t kSystemRecordSize = 64;
// name 0, then {first, count} of bodies 32, constraints 40, phantoms 48, actions 56.
inline constexpr std::uint32_t kConstraintRecordSize = 80;
// kind 0, body A 4, body B 8 (kNoBody: the world), reserved 12, pivot A 16,
// pivot B 32, axis A 48, axis B 64 (four f32 each; pivots in each body's frame,
// in world space for the world).
inline constexpr std::uint32_t kPhantomRecordSize = 48;
// shape 0, filter word 4, reserved 8 and 12, position 16 (four f32), rotation 32 (quaternion).
inline constexpr std::uint32_t kActionRecordSize = 16;
// kind 0, payload offset 4 (into the payload table), payload size 8, reserved 12.

inline constexpr std::uint32_t recordSize(TableIndex table) {
  switch (table) {
    case kTableShapes: return kShapeRecordSize;
    case kTableChildren: return 4;
    case kTableVertices: return 12;
    case kTableTriangles: return 12;
    case kTableBodies: return kBodyRecordSize;
    case kTableProperties: return kPropertyRecordSize;
    case kTableSystems: return kSystemRecordSize;
    case kTableConstraints: return kConstraintRecordSize;
    case kTablePhantoms: return kPhantomRecordSize;
    case kTableActions: return kActionRecordSize;
    case kTablePayload: return 1;
    case kTableCount: break;
  }
  return 0;
}

}  // namespace platform::physics::data
