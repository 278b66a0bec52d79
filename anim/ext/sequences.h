#pragma once

#include <cstdint>

#include "datacompile/type/describe.h"
#include "gfx/material/material.h"

namespace datacompile {
class CreateContext;
}
namespace gfx {
struct SceneNode;
}

// What the numbers of a pose drive in a rendered object: the scene nodes that
// the bones move, in bone order, and the material attributes that the
// channels could drive, in channel order, each with the name a clip set's
// name tables are matched against. Run-time copies point at an instance's
// own nodes and materials.
namespace anim {
class Pose;
class NameTable;
struct NodeMapping;
}  // namespace anim

namespace anim::ext {

class SceneNodeSequence {
 public:
  static constexpr const char* kRttiName = "anim::ext::SceneNodeSequence";
  struct Entry {
    static constexpr const char* kRttiName = "anim::ext::SceneNodeSequence::Entry";
    // The node is a scene-node record of the image, whatever type the
    // renderer registers for it.
    template <typename F>
    static void fields(F& f) {
      f(&Entry::name, datacompile::anyObject(&Entry::node));
    }
    char* name = nullptr;
    gfx::SceneNode* node = nullptr;
  };
  template <typename F>
  static void fields(F& f) {
    f(datacompile::counted(&SceneNodeSequence::entries, &SceneNodeSequence::count), &SceneNodeSequence::count);
  }

  // The one pose step of every animated object: entry k's node takes bone k's
  // translation, rotation and scale as its local matrix (and is marked
  // stale). Entries past the pose's bones, bones the pose does not animate
  // and entries without a node are left as they are; no world matrix is
  // recomputed, the caller updates afterwards.
  static void applyPose(const SceneNodeSequence& table, const Pose* pose);

  Entry* entries = nullptr;
  std::uint32_t count = 0;
};

class MaterialAttributeSequence {
 public:
  static constexpr const char* kRttiName = "anim::ext::MaterialAttributeSequence";
  struct Entry {
    static constexpr const char* kRttiName = "anim::ext::MaterialAttributeSequence::Entry";
    template <typename F>
    static void fields(F& f) {
      f(&Entry::name, &Entry::material, &Entry::first, &Entry::second, &Entry::place);
    }
    char* name = nullptr;
    gfx::Material* material = nullptr;
    // Where the attribute lies in the material; only copied here.
    std::uint16_t first = 0;
    std::uint16_t second = 0;
    std::uint32_t place = 0;
  };
  template <typename F>
  static void fields(F& f) {
    f(datacompile::counted(&MaterialAttributeSequence::entries, &MaterialAttributeSequence::count),
      &MaterialAttributeSequence::count);
  }

  Entry* entries = nullptr;
  std::uint32_t count = 0;
};

// The run-time copy of a loaded sequence, registered in the context for it
// (a second request gives the same copy): the names stay shared with the
// data; each node is the one the context already made for the data node, or
// a tree made for it now. A sharing context hands out the loaded sequence;
// with no context a temporary one serves. Null when the pool refuses.
SceneNodeSequence* createSequenceBinding(SceneNodeSequence* sequence, datacompile::CreateContext* context);
// Destroys the trees of the nodes the context does not know (those it knows
// belong to the instance), then the copy.
void destroySequence(SceneNodeSequence* sequence, datacompile::CreateContext* context);

// The same for material attributes, with each material cloned.
MaterialAttributeSequence* createSequenceBinding(MaterialAttributeSequence* sequence,
                                                 datacompile::CreateContext* context);
void destroySequence(MaterialAttributeSequence* sequence, datacompile::CreateContext* context);

// The same step under the name the effect holders and the level's objects call.
inline void applyPose(const SceneNodeSequence& sequence, const Pose& pose) {
  SceneNodeSequence::applyPose(sequence, &pose);
}

// The mapping from a clip set's tracks and channels to an object's nodes and
// attributes by exact name, -1 where a name is missing; null for the
// identity. Release it with releaseNodeMapping.
NodeMapping* buildNodeMapping(const NameTable* boneNames, const NameTable* channelNames,
                              const SceneNodeSequence* nodes, const MaterialAttributeSequence* attributes);
void releaseNodeMapping(NodeMapping* mapping);

}  // namespace anim::ext

namespace anim {
// The table that binds a mesh's node names to its scene nodes, in bone order.
using NodeNameMap = ext::SceneNodeSequence;
}  // namespace anim
