#pragma once

#include <cstddef>
#include <cstdint>

#include "game/level/game_mode.h"

// What the game scripts reach the level through ("game", "hud_minimap"):
// free functions over the level and the program's singletons, which the
// bindings register under their script names. Each does nothing, or answers
// its default, while what it acts on does not exist. A null name reads as
// the empty text.
namespace game {

// The level's record; null without a level.
GameMode* getGameMode();
// At most 255 characters are kept.
void selectPlayerVehicle(const char* name);
void setRenderScale(float scale);
void setForceScreenBlur(bool on);
// The network step in a network game, else the game step; 0 without a level.
float getCurFrameGameElapsed();
// The level's next tick loads it again in place.
void fastReloadMap();
// Resolved in the named-data table, or loaded or loading in the common data loader.
bool isSbfAlreadyLoaded(const char* name);
bool isSystemMenuOpen();
const char* getSelectedRegion();
const char* getSelectedLanguage();
// The main loop runs no further frame.
void setShutdown();
// The integer option of the "RHW" group, 0 when it does not exist.
std::int32_t getSetting(const char* name);
std::int32_t scoresServer();
bool steamConnected();

inline constexpr std::size_t kPlayerNameCapacity = 512;
// A name longer than this many UTF-16 units is cut and marked.
inline constexpr std::size_t kPlayerNameShown = 16;
// The game service's persona name in UTF-16, in one program-wide buffer;
// one longer than 16 units keeps 15 (14 when a pair would be split) and ";".
const char16_t* getPlayerName();
// UTF-8 into at most capacity - 1 UTF-16 units and a terminating 0; a bad
// sequence becomes U+FFFD and a pair that would not fit is left out. The
// number of units written.
std::size_t utf8ToUtf16(const char* text, char16_t* out, std::size_t capacity);

// The screen fader's fade in the mode and its reverse; nothing without a fader.
void fadeIn(std::int32_t mode);
void fadeOut();

// The virus run's start at the network clock; every locally driven car is prepared for it.
void startVirusRunGame();
// On the server: the last figures, every car's statistics, and the run is over.
void finishVirusRunGame();
// The first locally driven car is ready to restart; nothing without one.
void readyToRestartVirusRun();
// On the server: every client hears that all are ready.
void allAreReadyToRestartVirusRun();

// "WIDTHxHEIGHT" of the n-th mode, null past the end.
const char* getResolution(std::int32_t n);
void updateGraphicSettings(std::int32_t resolution, std::int32_t shadows, std::int32_t textures,
                           std::int32_t postprocess, std::int32_t water, std::int32_t aspect,
                           std::int32_t antialiasing, std::int32_t vsync);
void showTrophyUnlocking(std::int32_t award, const char* text);
// The number has no effect.
void playAnimCamera(float);

}  // namespace game

namespace hud {

void minimapSetVisible(bool on);

}  // namespace hud
