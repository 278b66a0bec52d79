#pragma once

#include <cstdint>

#include "app/gprj/hdl_map_init.h"
#include "app/ornp/hdl_timer.h"
#include "core/cstl/singleton.h"
#include "core/mem/pool.h"
#include "sound/emitter_handle.h"

namespace sound::engine {
struct SoundBank;
}

namespace game_sound {

// The game's owner of the sound: builds the sound stack for each level and
// removes it again, runs the sound update every frame, keeps the volumes the
// scripts set and fires the scripts' events on its own emitter. Game thread.
class SoundManager : public cstl::Singleton<SoundManager>, public gprj::HDL_MAP_INIT, public ornp::HDL_TIMER {
 public:
  static constexpr std::uint32_t kMapInitOrder = 500;
  static constexpr std::uint32_t kTimerOrder = 240;
  static constexpr std::uint32_t kEmitterSlots = 600;
  static constexpr std::size_t kPoolSize = 0x1400000;
  static constexpr const char* kSystemPoolName = "game-sound-System";
  static constexpr const char* kBankPoolName = "game-sound-Bank";
  static constexpr const char* kBasePath = "/media/";
  static constexpr const char* kDevicePath = "/media/sound/";
  static constexpr const char* kProjectFile = "/sound.prj";
  static constexpr const char* kBankFile = "/sound.bnk";
  static constexpr const char* kNoMusicOption = "NoMusic";
  static constexpr std::uint16_t kNoMusicLength = 260;

  SoundManager();
  ~SoundManager() override;

  // The level's device, engine, pools, project and bank; and their removal.
  void setUp();
  void tearDown();

  void fireEvent(const char* name);
  void fireSFXEvent(const char* name);
  void fireMusicEvent(const char* name);
  void fireEngineEvent(const char* name);
  void setSfxVolume(float volume);
  void setMusicVolume(float volume);
  void setEngineVolume(float volume);
  float getSfxVolume() const { return sfxVolume_; }
  float getMusicVolume() const { return musicVolume_; }
  float getEngineVolume() const { return engineVolume_; }
  bool isBGMusicPlayed() const { return false; }
  // Sets "bullet_time" when the level differs from the last one given.
  void setBulletTime(float level);

  void OnTimer(float step) override;
  bool OnMapLoaded(const char* path) override;
  // The emitter goes; the next event makes a new one.
  void OnUnloadMap() override;

  // The sound subsystem's host pool, which the last manager made.
  static const mem::PoolRef& hostPool();
  bool projectLoaded() const { return projectLoaded_; }
  sound::engine::SoundBank* bank() const { return bank_; }

 private:
  // Sets a game parameter by name, when the level's engine exists.
  static void setParameter(const char* name, float value);

  sound::EmitterHandle emitter_;
  bool projectLoaded_ = false;
  sound::engine::SoundBank* bank_ = nullptr;
  float sfxVolume_ = 0.5f;
  float musicVolume_ = 0.5f;
  float engineVolume_ = 0.5f;
  float bulletTime_ = 0;
};

// The text of "NoMusic" as a number in the C locale; empty or no number is 0.
std::int32_t readNoMusic(const char* text);

// The script module's functions, on the one manager; nothing (false, 0)
// without it.
void fireEvent(const char* name);
void fireSFXEvent(const char* name);
void fireMusicEvent(const char* name);
void fireEngineEvent(const char* name);
void setSfxVolume(float volume);
void setMusicVolume(float volume);
void setEngineVolume(float volume);
float getSfxVolume();
float getMusicVolume();
float getEngineVolume();
bool isBGMusicPlayed();

}  // namespace game_sound
