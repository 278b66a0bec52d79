/*
 * Creates holders from records, steps them each frame and deletes them when they are done. A new
 * holder goes to the active list; update then runs it, parks it in the idle list or destroys it,
 * and activate brings a parked one back. Particle systems are stepped after the holders that steer
 * them. Records are only pointed at, so holders are destroyed before their record is forgotten.
 */
#include "gfx/vfx/effects_holder_manager.h"

#include <algorithm>
#include <strings.h>

#include "gfx/effects/node_name_index.h"
#include "gfx/particle/particle_system_manager.h"
#include "gfx/vfx/effects_holder_data.h"

namespace vfx {

EffectsHolderManager::EffectsHolderManager()
    : EffectsHolderManager(std::make_unique<part::ParticleSystemManager>(kSystems, kParticles, 0)) {}

EffectsHolderManager::EffectsHolderManager(std::unique_ptr<part::ParticleSystemManager> particles)
    : particleManager(std::move(particles)) {}

// Holders go while particleManager still exists, because a particle holder gives its systems back
// to it on release.
EffectsHolderManager::~EffectsHolderManager() { removeAll(); }

// When two records share a name, the one added first is found.
const EffectsHolderData* EffectsHolderManager::findData(const char* name) const {
  if (!name) return nullptr;
  for (const EffectsHolderData* r : records)
    if (r->name && strcasecmp(r->name, name) == 0) return r;
  return nullptr;
}

// The manager keeps ownership of the holder. Update deletes it once it has finished, so a pointer
// from results or the return value is good only until then.
EffectsHolder* EffectsHolderManager::createOne(const EffectsHolderData* record, gfx::SceneNode* node,
                                               const math::Vector4* position, bool controlFlag,
                                               EffectsHolderResults* results) {
  EffectsHolder* holder = makeHolder(record);
  if (!holder) return nullptr;
  holder->start(particleManager.get(), controlFlag);
  holder->attach(node, position);
  holder->linkInto(activeHolders);
  if (results) results->push_back(holder);
  return holder;
}

EffectsHolder* EffectsHolderManager::createEffectsByName(const gfx::NodeNameIndex* index, const char* name,
                                                         bool controlFlag, EffectsHolderResults* results) {
  return createEffects(index, findData(name), nullptr, controlFlag, results);
}

// Attachments whose node is not in the index are skipped: with three names and the second missing,
// two holders are made and the one for the first name is returned.
EffectsHolder* EffectsHolderManager::createEffects(const gfx::NodeNameIndex* index, const EffectsHolderData* record,
                                                   const math::Vector4* position, bool controlFlag,
                                                   EffectsHolderResults* results) {
  if (!index || !record) return nullptr;
  EffectsHolder* first = nullptr;
  for (std::uint32_t i = 0; i < record->attachmentCount; ++i) {
    gfx::SceneNode* node = index->findAllByCopy(record->attachments[i].name).get();
    if (!node) continue;
    EffectsHolder* made = createOne(record, node, position, controlFlag, results);
    if (!first) first = made;
  }
  return first;
}

EffectsHolder* EffectsHolderManager::createEffectByName(gfx::SceneNode* node, const math::Vector4* position,
                                                        const char* name, bool controlFlag) {
  return createEffect(node, position, findData(name), controlFlag);
}

// Makes one holder on the given node; the record's attachment list plays no part.
EffectsHolder* EffectsHolderManager::createEffect(gfx::SceneNode* node, const math::Vector4* position,
                                                  const EffectsHolderData* record, bool controlFlag) {
  return record ? createOne(record, node, position, controlFlag, nullptr) : nullptr;
}

void EffectsHolderManager::createAllEffects(const gfx::NodeNameIndex* index, EffectsHolderResults* results) {
  if (!index) return;
  // Creating may not add records, but copy the list so nothing can move under the walk.
  std::vector<const EffectsHolderData*> all = records;
  for (const EffectsHolderData* r : all) createEffects(index, r, nullptr, false, results);
}

void EffectsHolderManager::activate(EffectsHolder* holder) {
  if (!holder || !holder->idle) return;
  holder->linkInto(activeHolders);
  holder->idle = false;
}

// Accepts holders from the active list only, so an animation's children stay in their own list.
void EffectsHolderManager::deactivate(EffectsHolder* holder) {
  if (!holder || holder->list() != &activeHolders) return;
  holder->linkInto(idleHolders);
  holder->idle = true;
}

// The holder stays alive but update and removeAll no longer reach it, so deleting it falls to the
// caller.
void EffectsHolderManager::unregister(EffectsHolder* holder) {
  if (holder) holder->unlink();
}

void EffectsHolderManager::update(float step) {
  for (EffectsHolder* h = activeHolders.head(); h;) {
    // Read first, since h may move to the idle list or be deleted below.
    EffectsHolder* next = h->nextItem();
    // A persistent holder that stopped playing is parked for reuse, unless a kill timer is set;
    // then it falls through to be destroyed once inactive or not playing.
    if (!h->playing && h->persistent && h->killTimer == EffectsHolder::kStopped) {
      deactivate(h);
    } else if (h->active && h->playing) {
      h->update(step);
    } else {
      destroyEffectsHolder(h);
    }
    h = next;
  }
  // Runs after the holders, so rates and stops they set this frame are in place before the systems
  // step.
  if (particleManager) {
    particleManager->beginFrame();
    particleManager->update(step, 0xFFFFFFFFu);
  }
}

void EffectsHolderManager::renderParticles(const gfx::Camera& camera) {
  if (particleManager) particleManager->render(camera, 0xFFFFFFFFu);
}

void EffectsHolderManager::destroyList(EffectsHolderList& list) {
  while (EffectsHolder* h = list.head()) destroyEffectsHolder(h);
}

void EffectsHolderManager::removeAll() {
  // Counts the call, not the holders, so it moves even when both lists are empty.
  ++sweeps_;
  destroyList(activeHolders);
  destroyList(idleHolders);
}

void EffectsHolderManager::reset() {
  removeAll();
  records.clear();
}

// Asks uses rather than comparing data, so that an animation goes too when only one of its
// children plays the record.
void EffectsHolderManager::removeRecord(const EffectsHolderData* record) {
  ++sweeps_;
  for (EffectsHolderList* list : {&activeHolders, &idleHolders})
    for (EffectsHolder* h = list->head(); h;) {
      EffectsHolder* next = h->nextItem();
      if (h->uses(record)) destroyEffectsHolder(h);
      h = next;
    }
  records.erase(std::remove(records.begin(), records.end(), record), records.end());
}

// Unlinking works through the holder's own list_, whichever list that is, and must come before the
// delete.
void destroyEffectsHolder(EffectsHolder* holder) {
  if (!holder) return;
  holder->unlink();
  delete holder;
}

void resetEffectsHolders() {
  if (EffectsHolderManager::exists()) EffectsHolderManager::get()->reset();
}

}  // namespace vfx
