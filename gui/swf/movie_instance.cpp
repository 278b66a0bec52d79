/*
 * Sets up, advances and tears down one playing instance of a movie. init allocates the block that
 * holds the instance's state and builds nodes and controllers over it from the record's lists;
 * release takes them apart before the block is freed. update advances the root movie, then has
 * each active node check whether its play is finished. Walks of the active list are chained
 * through walks_, so deactivate can correct them when a node leaves in the middle.
 */
#include "gui/swf/movie_instance.h"

#include <cstring>

#include "core/mem/allocation.h"
#include "gui/swf/charaster.h"

namespace swf {

namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

MovieInstanceNode* nextNode(MovieInstanceNode* node) {
  // A node sits in two lists, each with an item base of its own; the cast picks the list whose
  // next is wanted.
  return static_cast<MovieInstanceNode::InstanceItem*>(node)->nextItem();
}

MovieInstanceNode* nextActive(MovieInstanceNode* node) {
  return static_cast<ActiveNodes::List::Item*>(node)->nextItem();
}

}  // namespace

bool MovieInstance::init(FlashInstanceCreationData* record) {
  // A second init fails until release has cleared record_.
  if (record_ || !record || !record->character) return false;
  void* block = mem::systemDefaultPool()->allocate(record->instanceBlockSize, 16, mem::ownCodeAddress(), mem::kKindRaw);
  if (!block) return false;
  std::memset(block, 0, record->instanceBlockSize);
  record_ = record;
  // Counted only once the allocation has succeeded, so a failed init leaves the record as it was;
  // release takes it back.
  ++record->liveInstances;
  root_ = record->character;
  bounds_ = record->bounds;
  data_ = static_cast<std::byte*>(block);
  root_->initInstance(data_);
  depth_ = -1.0f;
  tag_ = -1;
  background_ = record->background;
  screen_ = ScreenRect();
  for (FlashInstanceCreationData* r = record->nodes.head(); r; r = r->nextItem()) {
    auto* node = new MovieInstanceNode(this, r, data_);
    nodes_.pushBack(node);
    // If several nodes show the root movie, the last one is taken.
    if (r->character == root_) rootNode_ = node;
  }
  for (MovieControllerData* c = record->controllers.head(); c; c = c->nextItem())
    controllers_.pushBack(new MovieController(c, data_));
  return true;
}

void MovieInstance::release() {
  if (!record_) return;
  while (MovieController* c = controllers_.head()) {
    controllers_.remove(c);
    delete c;
  }
  // Listeners told from here find neither the root node nor the nodes
  // already gone.
  rootNode_ = nullptr;
  while (MovieInstanceNode* node = nodes_.head()) {
    nodes_.remove(node);
    node->destroy();
    delete node;
  }
  // The block must still be there for this call, so it is freed afterwards.
  root_->releaseInstance(data_);
  root_ = nullptr;
  mem::systemDefaultPool()->free(data_, mem::ownCodeAddress(), mem::kKindRaw);
  data_ = nullptr;
  --record_->liveInstances;
  record_ = nullptr;
}

void MovieInstance::update(float dt) {
  Movie* root = rootMovie();
  if (!root) return;
  root->advance(data_, dt);
  ActiveWalk walk{active_.head(), walks_};
  walks_ = &walk;
  while (MovieInstanceNode* node = walk.next) {
    // Moved on before the check, which may take this node off the list.
    walk.next = nextActive(node);
    node->checkFinished();
  }
  walks_ = walk.outer;
}

void MovieInstance::activate(MovieInstanceNode* node) { active_.pushBack(node); }

void MovieInstance::deactivate(MovieInstanceNode* node) {
  for (ActiveWalk* w = walks_; w; w = w->outer)
    if (w->next == node) w->next = nextActive(node);
  active_.remove(node);
}

bool MovieInstance::isRootPath(const char* path) { return !path || !path[0] || (isSeparator(path[0]) && !path[1]); }

// "/hud/score" matches "hud\score/": leading separators are skipped, either kind equals the other,
// and the query may end in one extra. "hud/scores" and "hud" both fail.
bool MovieInstance::matchPath(const char* nodePath, const char* query) {
  if (isRootPath(nodePath)) return isRootPath(query);
  if (!query) query = "";
  if (isSeparator(*nodePath)) ++nodePath;
  if (isSeparator(*query)) ++query;
  for (; *nodePath; ++nodePath, ++query) {
    if (!*query) return false;
    if (isSeparator(*nodePath) ? !isSeparator(*query) : *nodePath != *query) return false;
  }
  return !*query || (isSeparator(query[0]) && !query[1]);
}

MovieInstanceNode* MovieInstance::findNode(const char* path) {
  if (isRootPath(path)) return rootNode_;
  // Paths are tried on all nodes first, so a path match wins over a character name earlier in the
  // list.
  for (MovieInstanceNode* n = nodes_.head(); n; n = nextNode(n))
    if (matchPath(n->path(), path)) return n;
  for (MovieInstanceNode* n = nodes_.head(); n; n = nextNode(n)) {
    const Charaster* c = n->character();
    if (c && c->name && std::strcmp(c->name, path) == 0) return n;
  }
  return nullptr;
}

MovieController* MovieInstance::findController(const char* name) {
  if (!name) return nullptr;
  for (MovieController* c = controllers_.head(); c; c = c->nextItem())
    if (c->name() && std::strcmp(c->name(), name) == 0) return c;
  return nullptr;
}

Movie* MovieInstance::rootMovie() const { return root_ ? root_->asMovie() : nullptr; }

}  // namespace swf
