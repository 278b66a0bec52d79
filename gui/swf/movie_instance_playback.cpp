/*
 * Starts, stops and queries plays for the root movie, for one node found by path, and for groups
 * of nodes that share a path. Root plays go through the root node, so its listener is exchanged as
 * for other nodes, while root queries read the root movie directly with the instance block. Group
 * calls pass an action to forGroup, which applies it node by node.
 */
#include <cstring>

#include "gui/swf/charaster.h"
#include "gui/swf/movie_instance.h"
#include "math/random/random.h"

// Playback of an instance's root movie and of its nodes by path.
namespace swf {

namespace {

// Equal pointers settle it first, so two null paths count as the same and strcmp is not handed a
// null.
bool samePath(const char* a, const char* b) { return a == b || (a && b && std::strcmp(a, b) == 0); }

}  // namespace

std::uint32_t MovieInstance::play(std::int32_t start, std::int32_t end, bool loop) {
  return rootNode_ ? rootNode_->play(start, end, loop, nullptr) : 0;
}

std::uint32_t MovieInstance::playLabels(const char* startLabel, const char* endLabel, bool loop) {
  return rootNode_ ? rootNode_->playLabels(startLabel, endLabel, loop, nullptr) : 0;
}

bool MovieInstance::isPlaying() const {
  Movie* root = rootMovie();
  return root && root->isPlaying(data_);
}

std::int32_t MovieInstance::getCurrentFrame() const {
  Movie* root = rootMovie();
  return root ? root->getCurrentFrame(data_) : -1;
}

std::uint32_t MovieInstance::getFrameCount() const {
  Movie* root = rootMovie();
  return root ? root->frameCount : 0;
}

std::int32_t MovieInstance::findLabel(const char* label) const {
  Movie* root = rootMovie();
  return root ? root->findLabel(label) : -1;
}

std::uint32_t MovieInstance::playNode(const char* path, std::int32_t start, std::int32_t end, bool loop,
                                      MovieControllerListener* listener) {
  MovieInstanceNode* node = findNode(path);
  return node ? node->play(start, end, loop, listener) : 0;
}

bool MovieInstance::isNodePlaying(const char* path) {
  MovieInstanceNode* node = findNode(path);
  return node && node->isPlaying();
}

std::int32_t MovieInstance::getNodeCurrentFrame(const char* path) {
  MovieInstanceNode* node = findNode(path);
  return node ? node->getCurrentFrame() : -1;
}

std::int32_t MovieInstance::findNodeLabel(const char* path, const char* label) {
  MovieInstanceNode* node = findNode(path);
  return node ? node->findLabel(label) : -1;
}

template <typename Act>
void MovieInstance::forGroup(const char* path, Act act) {
  // The query only picks the reference node; the group is compared with that node's stored path. A
  // query "a\b" may find a node stored as "a/b", and then only others stored as "a/b" belong to
  // the group.
  MovieInstanceNode* found = findNode(path);
  if (!found) return;
  // The cast picks the instance's own list, since a node is an item of three. The next node is
  // read after act returns, so act must leave n in this list.
  for (MovieInstanceNode* n = nodes_.head(); n; n = static_cast<MovieInstanceNode::InstanceItem*>(n)->nextItem())
    if (n != found && samePath(n->path(), found->path())) act(n);
}

void MovieInstance::playGroup(const char* path, std::int32_t start, std::int32_t end, bool loop,
                              MovieControllerListener* listener) {
  forGroup(path, [&](MovieInstanceNode* n) { n->play(start, end, loop, listener); });
}

void MovieInstance::playGroupRandom(const char* path, std::int32_t start, std::int32_t end, bool loop,
                                    MovieControllerListener* listener) {
  forGroup(path, [&](MovieInstanceNode* n) {
    Movie* m = n->movie();
    if (!m) return;
    const std::uint32_t first = static_cast<std::uint32_t>(start);
    // The width below needs a real frame index, so kLastFrame is resolved per movie; the nodes of
    // a group may have different lengths.
    const std::uint32_t last = end == Movie::kLastFrame ? m->lastFrame() : static_cast<std::uint32_t>(end);
    n->play(start, static_cast<std::int32_t>(last), loop, listener);
    const std::uint32_t r = math::Random::next(math::Random::global());
    // A range as wide as the whole 32-bit circle wraps to 0: every r lies in it.
    const std::uint32_t width = last - first + 1;
    // Set after play so that the drawn frame is the one that stays. For frames 10 to 14 the width
    // is 5, and r = 23 gives 10 + 23 % 5 = 13.
    n->setCurrentFrame(static_cast<std::int32_t>(first + (width ? r % width : r)));
  });
}

void MovieInstance::playGroupKeepFrame(const char* path, std::int32_t start, std::int32_t end, bool loop,
                                       MovieControllerListener* listener) {
  forGroup(path, [&](MovieInstanceNode* n) { n->playKeepFrame(start, end, loop, listener); });
}

void MovieInstance::stopGroup(const char* path) {
  forGroup(path, [](MovieInstanceNode* n) { n->stop(); });
}

}  // namespace swf
