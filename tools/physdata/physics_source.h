#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

// The text of physics data, one directive a line, words split at blanks, '#'
// starts a comment, numbers in the C locale. Shapes are shared by every
// system and must be given before they are named; bodies, constraints,
// phantoms and actions belong to the last system.
//   obj FILE                               the OBJ file whose objects obj= names
//   shape NAME box HX HY HZ [radius=R]     half extents
//   shape NAME hull obj=OBJECT [radius=R]  the hull of the object's points
//   shape NAME hull [radius=R] points X Y Z ...
//   shape NAME mesh obj=OBJECT             the object's triangles
//   shape NAME mesh vertices X Y Z ... triangles A B C ...
//   shape NAME list CHILD ...              children keyed 0, 1, ... in order
//   shape NAME tree CHILD                  over a list or a mesh
//   shape NAME translate CHILD X Y Z
//   system NAME
//   body NAME SHAPE [motion=N] [mass=M] [filter=W] [friction=F]
//        [restitution=R] [damping=LINEAR,ANGULAR] [at=X,Y,Z]
//        [rotation=X,Y,Z,W] [centre=X,Y,Z]
//   property NAME = VALUE                  of the last body; the key is the
//                                          name's CRC-32, or 0xKEY itself
//   constraint ball BODY BODY|world PAX PAY PAZ PBX PBY PBZ
//   constraint hinge BODY BODY|world PA.. PB.. AXA.. AXB..  (three numbers each)
//   phantom SHAPE [filter=W] [at=X,Y,Z] [rotation=X,Y,Z,W]
//   action KIND [HEX BYTES]
// Radii default to 0.05; a box keeps its extents, a hull grows by it.
namespace physdata {

struct ShapeSource {
  std::uint32_t kind = 0;
  std::vector<float> vertices;          // xyz triples: hull, mesh
  std::vector<std::uint32_t> indices;   // mesh triangles; list children
  std::uint32_t child = 0;              // tree, translate
  float radius = 0.05f;
  float vector[3] = {0, 0, 0};          // box half extents, translation
};

struct PropertySource {
  std::uint32_t key = 0;
  std::uint64_t value = 0;
};

struct BodySource {
  std::string name;
  std::uint32_t shape = 0;
  std::uint32_t motion = 1;
  std::uint32_t filter = 0;
  float mass = 1, friction = 0.5f, restitution = 0.4f, linearDamping = 0, angularDamping = 0.05f;
  float position[3] = {0, 0, 0};
  float rotation[4] = {0, 0, 0, 1};
  float centre[3] = {0, 0, 0};
  std::vector<PropertySource> properties;
};

struct ConstraintSource {
  std::uint32_t kind = 0;
  std::uint32_t bodyA = 0, bodyB = 0;  // indices in the system; bodyB 0xFFFFFFFF: the world
  float pivotA[3] = {}, pivotB[3] = {}, axisA[3] = {}, axisB[3] = {};
};

struct PhantomSource {
  std::uint32_t shape = 0;
  std::uint32_t filter = 0;
  float position[3] = {0, 0, 0};
  float rotation[4] = {0, 0, 0, 1};
};

struct ActionSource {
  std::uint32_t kind = 0;
  std::vector<std::uint8_t> payload;
};

struct SystemSource {
  std::string name;
  std::vector<BodySource> bodies;
  std::vector<ConstraintSource> constraints;
  std::vector<PhantomSource> phantoms;
  std::vector<ActionSource> actions;
};

struct PhysicsSource {
  std::vector<ShapeSource> shapes;
  std::vector<SystemSource> systems;
};

// An OBJ object's positions and triangles, as obj= takes them.
struct ObjPoints {
  std::vector<float> positions;
  std::vector<std::uint32_t> triangles;
};
using ObjObjects = std::map<std::string, ObjPoints>;

// Where obj= finds its objects: the ones given, and those of files that obj
// lines open (without open, an obj line is refused).
struct ObjContext {
  ObjObjects objects;
  std::function<bool(const std::string& file, ObjObjects* out, std::string* error)> open;
};

// False with "line N: why" for a line that cannot be taken.
bool parsePhysics(const std::string& text, ObjContext& objs, PhysicsSource* out, std::string* error);

// The blob of the source (see platform/physics/physics_data_format.h).
std::vector<std::uint8_t> writeBlob(const PhysicsSource& source);
// The source a checked blob holds (actions of any kind); false with the failed check.
bool readBlob(const void* blob, std::size_t size, PhysicsSource* out, std::string* error);
// The text of a source in the form parsePhysics reads: shapes named s0, s1, ...
// by index, every body field given, properties by key.
std::string printPhysics(const PhysicsSource& source);

}  // namespace physdata
