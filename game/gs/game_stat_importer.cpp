/*
 * Takes in a level's race description and keeps each tracked car's progress along its path.
 * OnDataImport checks the path, finds where it enters each lap volume and sorts the volumes in
 * driving order. From then on update matches cars to path entries at intervals, and advance turns
 * a match into laps, checkpoints, driven distance and wrong-way time; entering a lap volume feeds
 * the same advance entry by entry. The cars' blocks point into the imported path, so both are
 * dropped together. Clients leave distance and laps uncounted, and the server sends the results
 * out.
 */
#include "game/gs/game_stat_importer.h"

#include <algorithm>
#include <cstring>

#include "app/orn/game_event_manager.h"
#include "core/cstl/strings.h"
#include "core/log/log_sink.h"
#include "datacompile/type/compiled_type.h"
#include "scene/import_context.h"
#include "scene/sbf_loader_fast.h"
#include "game/ports/network.h"
#include "game/ports/vehicles.h"
#include "game/vmrk/volume_import.h"

namespace gs {

namespace {

constexpr const char* kChannel = "gs";

orn::GameEventManager* hub() { return orn::GameEventManager::get(); }

// A game without a network is neither client nor server. There !onClient() holds, so progress is
// counted locally, while the sends under onServer() are left out.
bool onClient() { return game::ports::sessionMode() == game::ports::kClient; }
bool onServer() { return game::ports::sessionMode() == game::ports::kServer; }

r3dV pointOf(const car_path::ProfileEntry& e) { return {e.frame.m[3][0], e.frame.m[3][1], e.frame.m[3][2]}; }

// The path's list holds count nodes, first to last, each with its place as index.
const char* pathProblem(const car_path::ProfileList& list) {
  // Returns null for a usable path. An empty one is refused first because the import reads the
  // tail for the lap length and advance reads the head.
  if (list.count() == 0) return "its path has no entry";
  if (const char* problem = car_path::entriesProblem(list)) return problem;
  std::int32_t k = 0;
  for (const car_path::ProfileEntryEx& e : list)
    if (e.index != k++) return "a path entry's index is not its place";
  return nullptr;
}

}  // namespace

void VolHDL::pass(VolHDL* slot) {
  // Until this runs the pointer field holds a reference number and must not be followed. It is
  // read out and cleared first, so a failure leaves the slot empty instead of holding a number.
  std::uintptr_t stored = reinterpret_cast<std::uintptr_t>(slot->volume);
  slot->volume = nullptr;
  if (stored == 0) return;
  sbf2::ImportContext context = sbf2::currentImportContext();
  // References are 32 bits wide. A larger value cannot be one, so it goes straight to the error,
  // which prints it in full.
  if (stored <= 0xFFFFFFFFu)
    slot->volume = vmrk::resolveVolumeReference(context.loader, static_cast<std::uint32_t>(stored));
  if (slot->volume) return;
  vel::logSinkf(vel::MSG_ERROR, kChannel, "A lap volume's reference 0x%llX names no placed volume",
                static_cast<unsigned long long>(stored));
  slot->entryIndex = -1;
}

// 0xFFFFFFFF stands for a car that no network player or network ghost controls, and for a null car
// or absent vehicles.
std::uint32_t playerIdOf(game::Vehicle* car) {
  game::ports::Vehicles* vehicles = game::ports::vehicles();
  if (!car || !vehicles) return 0xFFFFFFFFu;
  int kind = vehicles->controllerKind(car);
  if (kind != game::ports::kNetPlayerController && kind != game::ports::kNetGhostController) return 0xFFFFFFFFu;
  return vehicles->controllerPlayerId(car);
}

GameStatImporter::GameStatImporter()
    : HDL_IMPORT(kTypeName), HDL_MAP_INIT(kMapInitOrder), HDL_TIMER(kTimerOrder, ornp::getTimerCollection()) {}

bool GameStatImporter::OnDataImport(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* section,
                                    fs::FILE_BIN_READER* reader, std::uint32_t reference, sbf2::DEBUG_INFO*) {
  if (version != kVersion) {
    vel::logSinkf(vel::MSG_ERROR, kChannel, "A \"GameStat\" section of version %u is declined (version %u is read)",
                  version, kVersion);
    return false;
  }
  if (!section || !reader) return false;
  // Kept so that a refusal after loading can go back to where the image began.
  std::int64_t start = reader->Tell();
  GameStatEIData* loaded = sbf2::loadDatacompileData<GameStatEIData>(loader, section, reader, reference);
  if (!loaded) {
    vel::logSinkf(vel::MSG_ERROR, kChannel, "A \"GameStat\" section whose image is refused");
    return false;
  }
  if (const char* problem = pathProblem(loaded->path.entries)) {
    vel::logSinkf(vel::MSG_ERROR, kChannel, "A \"GameStat\" section is refused: %s", problem);
    // The image is loaded and known under its reference by now, so refusing it means undoing both:
    // go back to its start, unload it, then clear the root so that the reference no longer leads
    // to it.
    reader->Seek(start, fs::FS_SEEK_SET);
    sbf2::unloadDatacompileData(section, reader);
    sbf2::setReferenceRootOf(loader, reference, nullptr);
    return false;
  }
  // Reached just when the new path has passed its checks, so a refused section leaves the current
  // race as it was. The old blocks have to go before data_ changes, as they refer to entries of
  // the old path.
  forget();
  data_ = loaded;
  // The last entry's distance is taken as the length of a lap. The tail exists because an empty
  // path was refused above.
  lapLength_ = loaded->path.entries.tail()->value.distance;
  lapCount_ = 0;
  updateClock_ = 0.0f;
  cstl::ArrayCompile<VolHDL, GameStatEIData::kLapVolumes>& slots = loaded->lapVolumes;
  for (VolHDL& slot : slots.items) {
    if (!slot.volume) continue;
    // Whatever index the image held is dropped and worked out anew. The walk goes in path order
    // and stops at the first entry inside, so the slot gets the lowest index, or -1 if the path
    // misses the volume.
    slot.entryIndex = -1;
    for (const car_path::ProfileEntryEx& e : loaded->path.entries) {
      r3dV at = pointOf(e);
      if (vmrk::isPointInVolume(&at, slot.volume->volume)) {
        slot.entryIndex = e.index;
        break;
      }
    }
  }
  // Selection sort as unsigned numbers, so that -1 goes last; a later slot
  // takes the minimum's place only when strictly smaller.
  for (std::uint32_t i = 0; i < GameStatEIData::kLapVolumes; ++i) {
    // Entries 40, -1, 12 come out as 12, 40, -1. With the slots in driving order,
    // onVehicleEnterVolume can tell backward from forward by comparing slot numbers.
    std::uint32_t least = i;
    for (std::uint32_t j = i + 1; j < GameStatEIData::kLapVolumes; ++j)
      if (static_cast<std::uint32_t>(slots[j].entryIndex) < static_cast<std::uint32_t>(slots[least].entryIndex))
        least = j;
    if (least != i) std::swap(slots[i], slots[least]);
  }
  // The sort put the slots with -1 last, so the counted ones are the first lapVolumeCount slots
  // and the last volume of a lap sits at lapVolumeCount - 1.
  loaded->lapVolumeCount = 0;
  for (const VolHDL& slot : slots.items)
    if (slot.entryIndex != -1) ++loaded->lapVolumeCount;
  return true;
}

void GameStatImporter::OnRelease(sbf2::SBF_LOADER_FAST* loader, std::uint32_t, void* section,
                                 fs::FILE_BIN_READER* reader, std::uint32_t reference) {
  // The blocks point into the path as well.
  if (sbf2::isSectionRoot(section, reader, data_)) forget();
  sbf2::releaseRecordSection(loader, section, reader, reference);
}

void GameStatImporter::OnUnloadMap() {
  forget();
  lapCount_ = 0;
}

void GameStatImporter::forget() {
  data_ = nullptr;
  clearVehicles();
  updateClock_ = 0.0f;
}

VehicleStat* GameStatImporter::block(game::Vehicle* car) {
  for (std::int32_t i = 0; i < vehicleCount_; ++i)
    if (car && blocks_[i].vehicle == car) return &blocks_[i];
  return nullptr;
}

const VehicleStat* GameStatImporter::block(game::Vehicle* car) const {
  return const_cast<GameStatImporter*>(this)->block(car);
}

const VehicleStat* GameStatImporter::vehicleStat(game::Vehicle* car) const { return block(car); }

VehicleStat* GameStatImporter::blockOfPlayer(std::uint32_t player) {
  // Player ids have a meaning just in a network game, so no block is looked for without one.
  if (game::ports::sessionMode() == game::ports::kNoNetworkGame) return nullptr;
  for (std::int32_t i = 0; i < vehicleCount_; ++i)
    if (playerIdOf(blocks_[i].vehicle) == player) return &blocks_[i];
  return nullptr;
}

std::int32_t GameStatImporter::entryCount() const {
  return data_ ? static_cast<std::int32_t>(data_->path.entries.count()) : 0;
}

const car_path::ProfileNode* GameStatImporter::nodeAt(std::int32_t index) const {
  if (!data_) return nullptr;
  for (const car_path::ProfileNode* n = data_->path.entries.head(); n; n = n->next)
    if (n->value.index == index) return n;
  return nullptr;
}

void GameStatImporter::update(float dt, bool force) {
  if (!active_) return;
  updateClock_ += dt;
  // Matching cars walks the path for each of them, so it runs once per kPassInterval and not at
  // each call. The time gathered since the last pass goes to progress as elapsed, which keeps the
  // direction timers in real seconds.
  if (updateClock_ > kPassInterval || force) {
    game::ports::Vehicles* vehicles = game::ports::vehicles();
    int cars = vehicles ? vehicles->vehicleCount() : 0;
    for (int i = 0; i < cars; ++i) {
      game::Vehicle* car = vehicles->vehicleAt(i);
      // A wrecked or held car is passed over but keeps its block, so its distance and laps stay as
      // they were.
      if (!car || vehicles->damageLevel(car) == game::ports::kWrecked) continue;
      if (!data_ || vehicles->isHeld(car)) continue;
      VehicleStat* s = block(car);
      if (!s) {
        // A block is given out the first time a car is met. When all kMaxVehicles are taken,
        // further cars go untracked and the queries give their defaults for them.
        if (vehicleCount_ == kMaxVehicles) continue;
        s = &blocks_[vehicleCount_++];
        *s = VehicleStat{};
        s->vehicle = car;
      }
      progress(*s, updateClock_);
    }
    updateClock_ = 0.0f;
  }
  // Places are compared at each call, outside the timed pass, since a volume entered in between
  // can change the distances too.
  if (onServer()) {
    pushPlaces(force);
    reportVirusStats(dt, false);
  }
}

void GameStatImporter::pushPlaces(bool force) {
  for (std::int32_t i = 0; i < vehicleCount_; ++i) {
    VehicleStat& s = blocks_[i];
    std::int32_t place = getPlaceByDrivenDistance(s.vehicle);
    // Sent on a change alone, or for each tracked car when forced.
    if (place == s.place && !force) continue;
    if (game::ports::Network* network = game::ports::network())
      network->broadcastVehiclePlaceChanged(playerIdOf(s.vehicle), static_cast<std::uint8_t>(place));
    s.place = place;
    if (orn::GameEventManager* h = hub()) h->onVehiclePlaceChanged(s.vehicle, place);
  }
}

void GameStatImporter::progress(VehicleStat& s, float elapsed) {
  // data_ and the vehicles are used without a check here because update tests both before calling.
  if (data_->mode == GameStatEIData::kNoTracking) return;
  const std::int32_t n = entryCount();
  const math::Matrix44 frame = game::ports::vehicles()->vehicleFrame(s.vehicle);
  const float x = frame.m[3][0], y = frame.m[3][1], z = frame.m[3][2];
  const std::int32_t h = s.currentEntry == -1 ? 0 : s.currentEntry;
  const std::int32_t w = n / 10;
  // Looks just at entries near the last match, so a stretch of the path that runs close by but
  // belongs to another part of the lap is not picked. With 100 entries the reach is 10: from 50 it
  // takes 40 to 59, from 95 it wraps to 85 to 99 and 0 to 4, and from 3 it takes 0 to 12.
  auto inWindow = [&](std::int32_t i) {
    if (h < w) return i < h + w;
    if (h + w >= n) return i >= h - w || i < h + w - n;
    return i >= h - w && i < h + w;
  };
  const car_path::ProfileEntryEx* best = nullptr;
  // Starting from the limit instead of a huge number means that a car farther from the path
  // matches nothing. Its block then stays untouched, and no wrong-way time is added either.
  float bestDistance = kMatchDistanceSquared;
  for (const car_path::ProfileEntryEx& e : data_->path.entries) {
    if (!inWindow(e.index)) continue;
    const float dx = e.frame.m[3][0] - x, dy = e.frame.m[3][1] - y, dz = e.frame.m[3][2] - z;
    const float d = dx * dx + dy * dy + dz * dz;
    if (d < bestDistance) {
      bestDistance = d;
      best = &e;
    }
  }
  if (best) advance(s, *best, elapsed, false, false);
}

void GameStatImporter::advance(VehicleStat& s, const car_path::ProfileEntryEx& entry, float elapsed, bool quiet,
                               bool respawning) {
  const std::int32_t n = entryCount();
  const std::int32_t p = entry.index;
  const std::int32_t c = s.currentEntry;
  // A checkpoint is taken just beyond the furthest one of this lap and where the entry has all
  // wheels on the ground, so driving back and forth over a stretch adds none.
  if (entry.allWheelsOnGround && p > s.furthestCheckpoint) {
    s.furthestCheckpoint = p;
    pushCheckpoint(s, entry);
  }
  bool crossed = false;
  if (data_->mode != GameStatEIData::kNoStartLine && c != -1) {
    // The line counts as crossed when the match jumps from the last part of the path to the first.
    // With 70 entries the part is 10, so 68 to 2 is a crossing and 40 to 2 is not; a respawn may
    // jump farther and gets 17.
    const std::int32_t w = respawning ? n / 4 : n / 7;
    if (p < c && c >= n - w && p <= w) {
      // Without all lap volumes passed the crossing gives no lap, though the position still moves
      // on below.
      if (s.allLapVolumesPassed) {
        crossed = true;
        ++s.completedLaps;
        s.allLapVolumesPassed = false;
        s.furthestCheckpoint = -1;
        s.currentEntry = 0;
        // An empty ring makes pushCheckpoint fill each slot with the first entry, so no checkpoint
        // from before the line is left.
        s.checkpointHead = -1;
        pushCheckpoint(s, data_->path.entries.head()->value);
      }
    } else if (p > c && p >= n - n / 7 && c <= n / 7) {
      // Backed over the line: driving forward over it again restores the lap.
      --s.completedLaps;
      s.allLapVolumesPassed = true;
      s.furthestCheckpoint = -1;
      // Going from entry 2 to 65 of 70 would look like driving forward to checkDirection. Seen
      // from the last entry, 69, it is a step back and counts as wrong way.
      s.currentEntry = n - 1;
    }
  }
  // Has to run before currentEntry takes the new entry, as it compares the two.
  if (!quiet && !respawning) checkDirection(s, p, crossed, elapsed);
  // Two laps of 5000 m and an entry at 1200 m give 11200. A car that backed over the line at the
  // start has -1 laps, so 4900 m gives -100, which ranks it behind the cars still on the line.
  if (!onClient()) s.drivenDistance = static_cast<float>(s.completedLaps) * lapLength_ + entry.distance;
  s.currentEntry = p;
}

void GameStatImporter::checkDirection(VehicleStat& s, std::int32_t p, bool crossed, float elapsed) {
  const std::int32_t n = entryCount();
  const std::int32_t c = s.currentEntry;
  const bool counts = !onClient();
  // A first match counts as right way, and so does a step from the last part of the path to the
  // first, such as 68 to 2 of 70, even when it gave no lap.
  if (c == -1 || (c > n - n / 7 && p < n / 7) || crossed || p > c) {
    if (counts) s.rightWayTime += elapsed;
    s.wrongWayRunTime = 0.0f;
    // The report clears both timers, so with a delay of 3 s one second of right-way driving wipes
    // out the wrong-way time gathered before. wrongWayRunTime is different: it falls to 0 at the
    // first step forward.
    if (s.rightWayTime > data_->wrongWayDelay * 0.33333334f) reportRightWay(s);
    return;
  }
  if (p < c) {
    if (counts) s.wrongWayTime += elapsed;
    s.wrongWayRunTime += elapsed;
  }
  if (s.wrongWayTime > data_->wrongWayDelay) reportWrongWay(s, 0);
}

void GameStatImporter::pushCheckpoint(VehicleStat& s, const car_path::ProfileEntryEx& entry) {
  const Checkpoint checkpoint{entry.transform, entry.index, &entry};
  // The first checkpoint goes into each slot, so a reader going back through the ring finds a
  // valid one anywhere. After that the head moves on one place, names the newest and overwrites
  // the oldest.
  if (s.checkpointHead == -1) {
    for (Checkpoint& slot : s.checkpoints) slot = checkpoint;
    s.checkpointHead = 0;
    return;
  }
  s.checkpointHead = (s.checkpointHead + 1) % VehicleStat::kCheckpoints;
  s.checkpoints[s.checkpointHead] = checkpoint;
}

void GameStatImporter::reportWrongWay(VehicleStat& s, int reason) {
  // Both timers start again, so the next report by time needs the full delay once more. Reason 1
  // is a lap volume entered backward, 0 is time driven against the path.
  s.wrongWayTime = 0.0f;
  s.rightWayTime = 0.0f;
  if (orn::GameEventManager* h = hub()) h->onVehicleWrongWay(s.vehicle, reason == 1);
  if (onServer())
    if (game::ports::Network* network = game::ports::network()) network->sendVehicleWrongWay(playerIdOf(s.vehicle));
}

void GameStatImporter::reportRightWay(VehicleStat& s) {
  s.wrongWayTime = 0.0f;
  s.rightWayTime = 0.0f;
  if (orn::GameEventManager* h = hub()) h->onVehicleRightWay(s.vehicle);
  if (onServer())
    if (game::ports::Network* network = game::ports::network()) network->sendVehicleRightWay(playerIdOf(s.vehicle));
}

std::int32_t GameStatImporter::onVehicleEnterVolume(game::Vehicle* car, const char* volumeName) {
  VehicleStat* s = block(car);
  if (!s || !data_ || !volumeName) return -1;
  std::int32_t i = 0;
  while (i < static_cast<std::int32_t>(GameStatEIData::kLapVolumes)) {
    const VolHDL& slot = data_->lapVolumes[static_cast<std::uint32_t>(i)];
    if (slot.volume && slot.volume->name && cstl::compareNoCase(slot.volume->name, volumeName) == 0) break;
    ++i;
  }
  if (i == static_cast<std::int32_t>(GameStatEIData::kLapVolumes)) return -1;
  const std::int32_t last = s->lastLapVolume;
  const std::int32_t k = data_->lapVolumeCount;
  // With 5 volumes, going from 3 to 2 is reverse, and so is entering 4 after 0 or as the first
  // volume of all, which means backing over the line.
  const bool reverse = ((last == -1 || last == 0) && i == k - 1) || (last > 0 && i == last - 1);
  const std::int32_t to = data_->lapVolumes[static_cast<std::uint32_t>(i)].entryIndex;
  // The path does not pass this volume, so it says nothing about progress: the caller gets its
  // number and the block stays as it was.
  if (to == -1) return i;
  if (reverse) {
    game::ports::Vehicles* vehicles = game::ports::vehicles();
    // For a local player a second reverse volume in a row asks for a respawn. It returns before
    // lastLapVolume changes, so the next volume is still compared with the same one.
    if (s->reversedLapVolume && vehicles && vehicles->isLocalPlayer(car)) {
      if (orn::GameEventManager* h = hub()) h->onRespawnButtonPressed(car, true);
      return i;
    }
    s->reversedLapVolume = true;
    if (!onClient()) reportWrongWay(*s, 1);
  } else {
    // The first forward volume after a reverse one just clears the flag. The walk starts again
    // with the next volume, from the one recorded here.
    if (!s->reversedLapVolume) {
      const std::int32_t from = last > 0 ? data_->lapVolumes[static_cast<std::uint32_t>(last)].entryIndex : 0;
      // From the last volume of a lap to the first of the next the walk
      // wraps over the line; a walk that stopped at the path's end would
      // leave the car almost a lap ahead of where it is.
      const car_path::ProfileNode* node = nodeAt(from);
      for (std::int32_t k = 0; node && node->value.index != to && k < entryCount(); ++k) {
        // Feeds the entries between the two volumes through advance, so laps and checkpoints are
        // made up even where update found no entry near the car. No time passes and the call is
        // quiet, so the direction timers stay as they are.
        advance(*s, node->value, 0.0f, true, false);
        node = node->next ? node->next : data_->path.entries.head();
      }
      s->lastForwardLapVolume = i;
    }
    s->reversedLapVolume = false;
  }
  s->lastLapVolume = i;
  return i;
}

std::int32_t GameStatImporter::getPlaceByDrivenDistance(game::Vehicle* car) const {
  game::ports::Vehicles* vehicles = game::ports::vehicles();
  const VehicleStat* s = block(car);
  // A car that is untracked or not active gets a place behind all the tracked ones.
  if (!active_ || !s || !vehicles || !vehicles->isActive(car)) return vehicleCount_ + 1;
  if (onClient()) return s->place;
  std::int32_t place = 1;
  for (std::int32_t i = 0; i < vehicleCount_; ++i) {
    const VehicleStat& other = blocks_[i];
    // One more than the number of active cars farther ahead, so equal distances share a place:
    // 900, 900 and 400 m give 1, 1 and 3.
    if (&other != s && vehicles->isActive(other.vehicle) && other.drivenDistance > s->drivenDistance) ++place;
  }
  return place;
}

float GameStatImporter::getDistanceLeft(game::Vehicle* car) const {
  // With 3 laps of 1000 m a car at 1200 m has 1800 left, and one at -100 m has 3100. The clamp
  // keeps a car that drove past the end at 0.
  return std::max(0.0f, static_cast<float>(lapCount_) * lapLength_ - getDrivenDistance(car));
}

std::int32_t GameStatImporter::getCurrentLap(game::Vehicle* car) const {
  const VehicleStat* s = block(car);
  // This lap is the one raised by onLapChangedFromScript, counted apart from completedLaps, which
  // follows the path.
  return active_ && s ? s->lap : 0;
}

float GameStatImporter::getDrivenDistance(game::Vehicle* car) const {
  const VehicleStat* s = block(car);
  return active_ && s ? s->drivenDistance : 0.0f;
}

float GameStatImporter::getWrongWayTime(game::Vehicle* car) const {
  const VehicleStat* s = block(car);
  return s ? s->wrongWayRunTime : 0.0f;
}

void GameStatImporter::onAllLapVolumesPassed(game::Vehicle* car) {
  VehicleStat* s = block(car);
  // Lets the next crossing of the line in advance count as a lap; that crossing clears the flag
  // again.
  if (active_ && s) s->allLapVolumesPassed = true;
}

void GameStatImporter::onLapChangedFromScript(game::Vehicle* car) {
  VehicleStat* s = block(car);
  if (!active_ || onClient() || !s) return;
  ++s->lap;
  if (!onServer()) return;
  // A car that backed over the line at the start has laps below 0: a byte of it would read 255.
  const auto completed = static_cast<std::uint8_t>(std::max(s->completedLaps, 0));
  if (game::ports::Network* network = game::ports::network())
    network->broadcastVehicleLapChanged(playerIdOf(car), completed, static_cast<std::uint8_t>(s->lap));
}

void GameStatImporter::onVehicleFinished(game::Vehicle* car, float time) {
  VehicleStat* s = block(car);
  if (!active_ || onClient() || !s) return;
  // The network is told on the server alone, while the local event below also goes out in a game
  // without a network.
  if (onServer())
    if (game::ports::Network* network = game::ports::network()) network->broadcastVehicleFinished(playerIdOf(car), time);
  if (orn::GameEventManager* h = hub()) h->onVehicleFinished(car, time);
}

}  // namespace gs
