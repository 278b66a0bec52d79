/*
 * Decides whether a project's nodes can be walked and played without leaving the listed set or
 * going round for ever. TreeCheck sorts the node pointers once and finds nodes by binary search
 * from then on. Its passes run in a fixed order, null entries, links, parent chains and then a
 * depth-first search over what plays what, because later passes follow pointers that earlier ones
 * have proved to be listed. The first fault is logged and ends the check.
 */
#include "sound/engine/sound_tree_check.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/log/log_sink.h"
#include "datacompile/image/image_relocator.h"
#include "sound/engine/blend_audio_resource.h"
#include "sound/engine/project.h"
#include "sound/engine/random_shuffle_player_resource.h"
#include "sound/engine/random_standard_player_resource.h"
#include "sound/engine/sequence_player_resource.h"

namespace sound::engine {

namespace {

// Null means the node is none of these four player types; a player without items still gives a
// pointer to its empty array.
const Array<cstl::Pointer<char>>* itemsOf(const ParamsModifierResource* node) {
  if (auto* p = dynamic_cast<const RandomShufflePlayerResource*>(node)) return &p->items;
  if (auto* p = dynamic_cast<const RandomStandardPlayerResource*>(node)) return &p->items;
  if (auto* p = dynamic_cast<const PingPongSequence*>(node)) return &p->items;
  if (auto* p = dynamic_cast<const LoopSequence*>(node)) return &p->items;
  return nullptr;
}

class TreeCheck {
 public:
  TreeCheck(const Project& p, const datacompile::ImageRelocator& image, const char* path)
      : image_(image), path_(path) {
    for (const ParamsModifierResourcePtr& r : p.resources) nodes_.push_back(r.resource);
    // The binary searches need this order, and state_ is indexed by position in it, so nodes_ must
    // not change afterwards.
    std::sort(nodes_.begin(), nodes_.end());
  }

  bool run() {
    // Comes first because the passes below read through every entry.
    if (std::find(nodes_.begin(), nodes_.end(), nullptr) != nodes_.end()) return refuse("a listed node is null", 0);
    for (std::uint32_t i = 0; i < nodes_.size(); ++i) {
      if (!linksAreListed(nodes_[i])) return false;
    }
    for (std::uint32_t i = 0; i < nodes_.size(); ++i) {
      if (!parentChainEnds(nodes_[i])) return refuse("a parent chain comes back to itself at node", nodes_[i]->id);
    }
    state_.assign(nodes_.size(), kUnvisited);
    for (std::uint32_t i = 0; i < nodes_.size(); ++i) {
      if (!playsWithoutItself(i)) return false;
    }
    return true;
  }

 private:
  enum Visit : std::uint8_t { kUnvisited, kOnPath, kDone };

  bool refuse(const char* what, std::uint32_t id) const {
    vel::logSinkf(vel::MSG_ERROR, "sound", "%s: %s %u", path_, what, id);
    return false;
  }
  bool listed(const void* node) const { return std::binary_search(nodes_.begin(), nodes_.end(), node); }
  // Gives the place where the pointer would be inserted, so the index is only right for a listed
  // node; linksAreListed has to pass first.
  std::uint32_t indexOf(const void* node) const {
    return static_cast<std::uint32_t>(std::lower_bound(nodes_.begin(), nodes_.end(), node) - nodes_.begin());
  }

  bool linksAreListed(const ParamsModifierResource* node) const {
    if (node->parent && !listed(node->parent)) return refuse("a parent outside the project's nodes at node", node->id);
    for (const ParamsModifierResourcePtr& c : node->children)
      if (!c.resource || !listed(c.resource)) return refuse("a child outside the project's nodes at node", node->id);
    if (const Array<cstl::Pointer<char>>* items = itemsOf(node)) {
      for (const cstl::Pointer<char>& item : *items) {
        if (!item.object || !image_.objectAt<AudioResource>(item.object) || !listed(item.object))
          return refuse("an item that is no audio resource of the project at node", node->id);
      }
    }
    return true;
  }

  bool parentChainEnds(const ParamsModifierResource* node) const {
    std::size_t steps = 0;
    // A chain without a loop has fewer steps than there are nodes, so going past that count proves
    // a repeat. With 3 nodes where A and B are each other's parent, the fourth step from A returns
    // false.
    for (const ParamsModifierResource* n = node->parent; n; n = n->parent)
      if (++steps > nodes_.size()) return false;
    return true;
  }

  // Depth first over what a node plays when it plays: items, or a blend's children.
  bool playsWithoutItself(std::uint32_t i) {
    // A finished node may be reached again: two children of a blend can share one item. Only a
    // node still on the current path closes a loop.
    if (state_[i] == kDone) return true;
    if (state_[i] == kOnPath) return refuse("a node that plays itself: node", nodes_[i]->id);
    state_[i] = kOnPath;
    const ParamsModifierResource* node = nodes_[i];
    if (const Array<cstl::Pointer<char>>* items = itemsOf(node)) {
      for (const cstl::Pointer<char>& item : *items)
        if (!playsWithoutItself(indexOf(item.object))) return false;
    } else if (dynamic_cast<const BlendAudioResource*>(node)) {
      for (const ParamsModifierResourcePtr& c : node->children)
        if (!playsWithoutItself(indexOf(c.resource))) return false;
    }
    state_[i] = kDone;
    return true;
  }

  const datacompile::ImageRelocator& image_;
  const char* path_;
  std::vector<const ParamsModifierResource*> nodes_;
  std::vector<Visit> state_;
};

}  // namespace

bool acceptSoundTree(const Project& project, const datacompile::ImageRelocator& image, const char* path) {
  return TreeCheck(project, image, path).run();
}

}  // namespace sound::engine
