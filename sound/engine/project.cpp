/*
 * Loads and checks project images, finds events and game parameters by name hash, and resolves
 * resource ids to sound resources from the added banks. Each id has a chain of bank entries, whose
 * head supplies the resource. addBank links a bank's entries into these chains; removeBank hands
 * playing instances over, unlinks the entries and waits for every confirmation. The binary search
 * behind the name lookups relies on the order that acceptProject checks at load.
 */
#include "sound/engine/project.h"

#include <algorithm>
#include <atomic>
#include <cstddef>

#include "core/log/log_sink.h"
#include "core/thread/semaphore.h"
#include "datacompile/type/compiled_type.h"
#include "sound/engine/blend_audio_resource.h"
#include "sound/engine/event_action.h"
#include "sound/engine/params_modifier_resource.h"
#include "sound/engine/random_shuffle_player_resource.h"
#include "sound/engine/random_standard_player_resource.h"
#include "sound/engine/sequence_player_resource.h"
#include "sound/engine/simple_audio_resource.h"
#include "sound/engine/sound_tree_check.h"

namespace sound::engine {

DATACOMPILE_REGISTER(Project);
// The kinds of node a project holds, so that a program that loads projects
// knows them all.
DATACOMPILE_REGISTER(SimpleAudioResource);
DATACOMPILE_REGISTER(RandomShufflePlayerResource);
DATACOMPILE_REGISTER(RandomStandardPlayerResource);
DATACOMPILE_REGISTER(PingPongSequence);
DATACOMPILE_REGISTER(LoopSequence);
DATACOMPILE_REGISTER(BlendAudioResource);
DATACOMPILE_REGISTER(EventAction);
DATACOMPILE_REGISTER(PlayEventAction);
DATACOMPILE_REGISTER(StopEventAction);
DATACOMPILE_REGISTER(PauseEventAction);
DATACOMPILE_REGISTER(ResumeEventAction);
DATACOMPILE_REGISTER(ChangeParamEventAction);
DATACOMPILE_REGISTER(ChangeVolumeEventAction);
DATACOMPILE_REGISTER(ChangePitchEventAction);

namespace {

template <typename T>
T* findByHash(const Array<T>& table, std::uint32_t hash) {
  // lower_bound gives the first entry not below the hash, which need not be equal to it: among 10,
  // 20 and 30, a search for 25 lands on 30 and must answer null.
  T* at = std::lower_bound(table.begin(), table.end(), hash,
                           [](const T& entry, std::uint32_t key) { return entry.nameHash < key; });
  return at != table.end() && at->nameHash == hash ? at : nullptr;
}

template <typename T>
bool strictlyAscending(const Array<T>& table, const char* what, const char* path) {
  for (std::uint32_t i = 1; i < table.size(); ++i) {
    // Equal hashes are refused too, since a lookup could reach only one of the two. Starting at 1
    // lets empty and single-entry tables pass.
    if (table[i - 1].nameHash >= table[i].nameHash) {
      vel::logSinkf(vel::MSG_ERROR, "sound", "%s: %s %u (hash %08X) is not above the one before it", path, what, i,
                    table[i].nameHash);
      return false;
    }
  }
  return true;
}

// Each reference must reach an object of the kind its holder names.
template <typename T>
bool referencesAre(const Array<cstl::Pointer<char>>& references, const datacompile::ImageRelocator& image) {
  for (const cstl::Pointer<char>& r : references)
    if (!r.object || !image.objectAt<T>(r.object)) return false;
  return true;
}

bool acceptProject(const Project& p, const datacompile::ImageRelocator& image, const char* path) {
  if (!strictlyAscending(p.events, "event", path) || !strictlyAscending(p.gameParameters, "game parameter", path))
    return false;
  for (const GameParameter& g : p.gameParameters) {
    if (!referencesAre<ParamsModifierResource>(g.listeners, image)) {
      vel::logSinkf(vel::MSG_ERROR, "sound", "%s: a listener of game parameter %08X that is no sound node", path,
                    g.nameHash);
      return false;
    }
  }
  // An action runs through its virtual table: it must be an action object.
  for (const Event& e : p.events) {
    if (!referencesAre<EventAction>(e.actions, image)) {
      vel::logSinkf(vel::MSG_ERROR, "sound", "%s: event %08X has an action that is no event action", path, e.nameHash);
      return false;
    }
  }
  return acceptSoundTree(p, image, path);
}

// The resources of a bank being removed confirm their hand-over here, inside
// moveInstancesTo or later; the last one lets removeBank return.
struct PendingMoves {
  explicit PendingMoves(std::uint32_t n) : left(n) {}
  void confirm() {
    // fetch_sub returns the count before the subtraction, so with three entries the third
    // confirmation sees 1 and releases the waiter. The count is atomic because confirmations may
    // come from another thread.
    if (left.fetch_sub(1, std::memory_order_acq_rel) == 1) done.release();
  }
  std::atomic<std::uint32_t> left;
  thread::Semaphore done{1};
};

bool confirmMove(void* data) {
  // data is the PendingMoves on removeBank's stack, so each hand-over must confirm exactly once,
  // and before that call returns.
  static_cast<PendingMoves*>(data)->confirm();
  return true;
}

}  // namespace

Event* Project::findEvent(std::uint32_t nameHash) const { return findByHash(events, nameHash); }

GameParameter* Project::findGameParameter(std::uint32_t nameHash) const {
  return findByHash(gameParameters, nameHash);
}

bool Project::addBank(SoundBank* bank) {
  // A linked bank is already in a list, and appending it again would break that list.
  if (!bank || bank->isLinked()) return false;
  banks.append(bank);
  for (SoundResourceInfo& entry : bank->resources) {
    if (entry.resourceId >= resourceChains.size()) {
      vel::logSinkf(vel::MSG_WARNING, "sound", "Bank entry for sound resource %u skipped: the project has %u",
                    entry.resourceId, resourceChains.size());
      // The skipped entry stays unlinked and the bank is still added, which is why removeBank
      // tests isLinked on each entry.
      continue;
    }
    // Appending at the end keeps the earliest added bank in charge of an id; later ones stand by
    // behind it.
    resourceChains[entry.resourceId].append(&entry);
  }
  return true;
}

void Project::removeBank(SoundBank* bank) {
  if (!bank || !bank->isLinked()) return;
  // With no entries nothing would ever confirm, and the wait below would not end.
  if (bank->resources.empty()) {
    banks.remove(bank);
    return;
  }
  PendingMoves pending(bank->resources.size());
  for (SoundResourceInfo& entry : bank->resources) {
    if (!entry.resource) {
      // An entry without a resource has no hand-over to confirm it, so it is counted off here to
      // keep the total right.
      pending.confirm();
      if (entry.isLinked()) resourceChains[entry.resourceId].remove(&entry);
      continue;
    }
    SoundResource* replacement = nullptr;
    // Only the head is handed out by getSoundResource, so only its instances get a successor. In a
    // chain of A then B, removing A passes B's resource, while removing B passes null. The
    // neighbours must be read while the entry is still linked.
    bool head = entry.isLinked() && entry.prev == ResourceChain::end();
    if (head && entry.next != ResourceChain::end()) replacement = entry.next->resource;
    entry.resource->moveInstancesTo(replacement, &confirmMove, &pending);
    if (entry.isLinked()) resourceChains[entry.resourceId].remove(&entry);
  }
  banks.remove(bank);
  // Late confirmations still write to pending, and the caller may unload the bank as soon as this
  // returns, so both must outlast the last hand-over.
  pending.done.wait();
}

void Project::unload(const mem::PoolRef& pool) {
  while (!banks.empty()) {
    SoundBank* bank = banks.first()->owner();
    // Takes the bank off the list, which moves the loop on, and unlinks its entries before their
    // memory goes.
    removeBank(bank);
    bank->unload(pool);
  }
  Serializable::unload(pool);
}

SoundResource* Project::getSoundResource(std::uint32_t resourceId) const {
  if (resourceId >= resourceChains.size()) return nullptr;
  const ResourceChain& chain = resourceChains[resourceId];
  // Null also when the head entry itself has no resource; entries behind it are not tried.
  return chain.empty() ? nullptr : chain.first()->resource;
}

Project* loadProject(const char* path, const mem::PoolRef& pool) {
  return loadImage<Project>(path, pool, [path](Project& p, const datacompile::ImageRelocator& image) {
    return acceptProject(p, image, path);
  });
}

}  // namespace sound::engine
