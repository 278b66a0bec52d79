/*
 * Builds and removes a level's sound and passes the game's calls on to it. setUp makes the device,
 * the engine, the bank pool, the project and the bank in that order, and tearDown undoes them from
 * the other end. Events go out through one emitter and volumes as named game parameters; both are
 * dropped while no engine exists. OnTimer moves the engine and then the device forward, but only
 * when project and bank are both loaded. The free functions at the end forward to the single
 * manager if there is one.
 */
#include "sound/game_sound/sound_manager.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <system_error>

#include "app/vels/options.h"
#include "core/log/log_sink.h"
#include "core/mem/allocation.h"
#include "core/mem/pool_factory.h"
#include "sound/sound_engine.h"
#include "sound/system.h"

namespace game_sound {

namespace {

// The sound subsystem's host pool; each manager made takes the place of the last one's.
mem::PoolRef gHostPool;

}  // namespace

std::int32_t readNoMusic(const char* text) {
  if (!text) return 0;
  while (*text == ' ' || *text == '\t') ++text;
  // from_chars takes a minus sign but neither leading blanks nor a plus, so those are stepped over
  // by hand: " +7" reads as 7. The sign is noted now because an out-of-range result leaves value
  // at 0, and 99999999999 must still come back as INT32_MAX.
  bool negative = *text == '-';
  if (*text == '+') ++text;
  std::int32_t value = 0;
  // Too many digits still say "not 0", as the C library's reading holds them to the range.
  if (std::from_chars(text, text + std::strlen(text), value).ec == std::errc::result_out_of_range)
    return negative ? INT32_MIN : INT32_MAX;
  return value;
}

SoundManager::SoundManager() : HDL_MAP_INIT(kMapInitOrder), HDL_TIMER(kTimerOrder, ornp::getTimerCollection()) {
  velsOPTION* option = vels::addStringOption(nullptr, kNoMusicOption, kNoMusicLength);
  vels::setOptionDefault(option, std::int32_t{0});
  gHostPool = mem::createBufferPool(kSystemPoolName, kPoolSize, mem::getSystemDefaultPool(), true);
}

const mem::PoolRef& SoundManager::hostPool() { return gHostPool; }

// The emitter goes while its engine may still be there.
SoundManager::~SoundManager() { emitter_.release(); }

void SoundManager::setUp() {
  if (!sound::createSystem(gHostPool, sound::kOutputDevice)) {
    vel::logSinkf(vel::MSG_ERROR, "sound", "No sound output could be opened: the level runs silent");
    // The failed attempt is cleared away before the silent device is made in its place, so that
    // setup can go on without an output.
    sound::destroySystem();
    sound::createSystem(gHostPool, sound::kSilentDevice);
  }
  if (!sound::SoundEngine::create(kEmitterSlots)) {
    vel::logSinkf(vel::MSG_ERROR, "sound", "The sound engine could not be made: the level runs without sound");
    // projectLoaded_ and bank_ keep their cleared values here, which makes OnTimer return at once;
    // tearDown still destroys the system.
    return;
  }
  sound::setAllocationPool(mem::createBufferPool(kBankPoolName, kPoolSize, mem::getSystemDefaultPool(), true));
  sound::setBasePath(kBasePath);
  sound::setDevicePath(kDevicePath);
  char text[kNoMusicLength + 1] = {};
  vels::getStringOption(nullptr, kNoMusicOption, text, sizeof text);
  // Any number but 0 skips both the project and the bank, so effects are left out along with the
  // music. The engine stays, but OnTimer does not update it.
  if (readNoMusic(text) != 0) return;
  projectLoaded_ = sound::loadProject(kProjectFile);
  bank_ = sound::loadBank(kBankFile);
}

void SoundManager::tearDown() {
  // Emitters never outlive the level's engine.
  emitter_.release();
  // The bank is unloaded before the project is cleared, and both need the engine, which goes last.
  // Without an engine only the fields are reset and the system destroyed, as after a setUp that
  // stopped half way.
  if (sound::isEngineCreated()) {
    if (bank_) sound::unloadBank(bank_);
    if (projectLoaded_) sound::clearEngine();
    sound::destroyEngine();
  }
  bank_ = nullptr;
  projectLoaded_ = false;
  sound::destroySystem();
}

// The SFX, music and engine variants all end here and differ in name only.
void SoundManager::fireEvent(const char* name) {
  if (sound::isEngineCreated()) emitter_.postEvent(name);
}

void SoundManager::fireSFXEvent(const char* name) { fireEvent(name); }
void SoundManager::fireMusicEvent(const char* name) { fireEvent(name); }
void SoundManager::fireEngineEvent(const char* name) { fireEvent(name); }

void SoundManager::setParameter(const char* name, float value) {
  if (sound::isEngineCreated()) sound::setGameParameterByName(name, value);
}

void SoundManager::setSfxVolume(float volume) {
  // Kept even when no engine takes the parameter, so the getter returns the last value set. The
  // music and engine volumes work the same way.
  sfxVolume_ = volume;
  setParameter("SFXVolume", volume);
}

void SoundManager::setMusicVolume(float volume) {
  musicVolume_ = volume;
  setParameter("MusicVolume", volume);
}

void SoundManager::setEngineVolume(float volume) {
  engineVolume_ = volume;
  setParameter("EngineVolume", volume);
}

void SoundManager::setBulletTime(float level) {
  if (level == bulletTime_) return;
  bulletTime_ = level;
  setParameter("bullet_time", level);
}

void SoundManager::OnTimer(float step) {
  // The load results act as the switch for the whole update: after a failed load, or with NoMusic
  // set, neither engine nor device is stepped.
  if (!projectLoaded_ || !bank_) return;
  if (sound::isEngineCreated()) sound::updateEngine();
  if (sound::isDeviceCreated()) sound::updateDevice(step);
}

bool SoundManager::OnMapLoaded(const char*) { return true; }

void SoundManager::OnUnloadMap() { emitter_.release(); }

void fireEvent(const char* name) {
  if (SoundManager* m = SoundManager::get()) m->fireEvent(name);
}
void fireSFXEvent(const char* name) {
  if (SoundManager* m = SoundManager::get()) m->fireSFXEvent(name);
}
void fireMusicEvent(const char* name) {
  if (SoundManager* m = SoundManager::get()) m->fireMusicEvent(name);
}
void fireEngineEvent(const char* name) {
  if (SoundManager* m = SoundManager::get()) m->fireEngineEvent(name);
}
void setSfxVolume(float volume) {
  if (SoundManager* m = SoundManager::get()) m->setSfxVolume(volume);
}
void setMusicVolume(float volume) {
  if (SoundManager* m = SoundManager::get()) m->setMusicVolume(volume);
}
void setEngineVolume(float volume) {
  if (SoundManager* m = SoundManager::get()) m->setEngineVolume(volume);
}
// Without a manager the volume getters answer 0, not the 0.5 that a new manager starts with.
float getSfxVolume() { return SoundManager::exists() ? SoundManager::get()->getSfxVolume() : 0; }
float getMusicVolume() { return SoundManager::exists() ? SoundManager::get()->getMusicVolume() : 0; }
float getEngineVolume() { return SoundManager::exists() ? SoundManager::get()->getEngineVolume() : 0; }
bool isBGMusicPlayed() { return false; }

}  // namespace game_sound
