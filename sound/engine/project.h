#pragma once

#include <cstdint>

#include "core/mem/pool.h"
#include "sound/engine/array.h"
#include "sound/engine/attenuation.h"
#include "sound/engine/event.h"
#include "sound/engine/game_parameter.h"
#include "sound/engine/params_modifier_resource_ptr.h"
#include "sound/engine/serializable.h"
#include "sound/engine/sound_bank.h"
#include "sound/intrusive_dlist.h"

namespace sound::engine {

using BankList = IntrusiveDList<IntrusiveDListItem<SoundBank>>;
using ResourceChain = IntrusiveDList<SoundResourceInfo>;

// The root of a project image: events and game parameters sorted by name
// hash, the audio resources and attenuations, and per sound resource id the
// chain of bank entries that supply it. Banks are added after loading.
struct Project : Serializable {
  static constexpr const char* kRttiName = "sound::engine::Project";
  template <typename F>
  static void fields(F& f) {
    f(datacompile::base<Serializable>, &Project::events, &Project::gameParameters, &Project::resources,
      &Project::attenuations, &Project::banks, &Project::resourceChains);
  }

  // By name hash; null when no entry has it.
  Event* findEvent(std::uint32_t nameHash) const;
  GameParameter* findGameParameter(std::uint32_t nameHash) const;

  // Appends the bank and queues each entry at the end of its id's chain; an
  // entry whose id has no chain is skipped with a report. False for a bank
  // that is already on a list.
  bool addBank(SoundBank* bank);
  // Takes the bank out: a resource that plays hands its voices to the next
  // bank's resource of its id (or stops them), and the call returns once
  // every resource has confirmed.
  void removeBank(SoundBank* bank);
  // Removes and unloads every bank, then the project's own image; the
  // project is gone after.
  void unload(const mem::PoolRef& pool);
  // The resource of the first bank that supplies the id; null when none does.
  SoundResource* getSoundResource(std::uint32_t resourceId) const;

  Array<Event> events;
  Array<GameParameter> gameParameters;
  Array<ParamsModifierResourcePtr> resources;
  Array<Attenuation> attenuations;
  BankList banks;
  Array<ResourceChain> resourceChains;
};

// Loads the project image at path of the file tree into a block of pool;
// null (reported) when it is missing, short or refused. Beyond the image
// checks it refuses tables not strictly ascending by hash (a lookup would
// miss) and references to no object of the kind they name.
Project* loadProject(const char* path, const mem::PoolRef& pool);

}  // namespace sound::engine
