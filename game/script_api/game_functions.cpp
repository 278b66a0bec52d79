/*
 * Free functions that scripts call, each forwarding to the level, a singleton or a port after
 * checking that it exists. Nothing is cached between calls except the player name, which is
 * converted from UTF-8 into one static buffer and cut there. The virus run functions share a
 * global start time: starting sets it from the network clock, and finishing, on the server alone,
 * sets it back to the value for no run.
 */
#include "game/script_api/game_functions.h"

#include <cstdint>

#include "app/game/gprj/language_io.h"
#include "app/vel/application.h"
#include "app/vels/options.h"
#include "datamng/ext_pointer_table.h"
#include "game/gs/game_stat_importer.h"
#include "game/gs/virus_run.h"
#include "game/hud/minimap_import.h"
#include "game/level/level.h"
#include "game/loading/common_data_loader.h"
#include "game/ports/network.h"
#include "game/ports/online.h"
#include "game/ports/vehicles.h"
#include "game/render/screen_fader.h"

namespace game {

namespace {

constexpr char kGraphicsGroup[] = "RHW";
constexpr char kRegion[] = "eu";
constexpr float kMicroseconds = 1e-6f;
constexpr float kNoVirusRun = -1.0f;
constexpr char16_t kReplacement = 0xFFFD;
constexpr char16_t kCutMark = u';';

// Shared by all callers of getPlayerName: each call overwrites the text that earlier returned
// pointers show.
char16_t gPlayerName[kPlayerNameCapacity];

// Looked up afresh on each use, so no pointer outlives the level between calls.
Level* level() { return Level::exists() ? Level::get() : nullptr; }

bool onServer() { return ports::sessionMode() == ports::kServer; }

template <class Visit>
void forEachVehicle(Visit&& visit) {
  ports::Vehicles* vehicles = ports::vehicles();
  if (!vehicles) return;
  for (int i = 0; i < vehicles->vehicleCount(); ++i)
    if (Vehicle* v = vehicles->vehicleAt(i)) visit(*vehicles, v);
}

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

// One code point from the bytes at p (advanced past what it read); a bad
// sequence gives U+FFFD and moves on by its lead byte and the continuation
// bytes that fitted.
char32_t decode(const unsigned char*& p) {
  // For example E2 82 AC: the lead leaves 2, the next byte makes it 0x82 and the last 0x20AC,
  // which is the euro sign.
  const unsigned char lead = *p++;
  if (lead < 0x80) return lead;
  int more;
  char32_t code, least;
  // C0 and C1 could only start overlong forms, and leads above F4 only values past U+10FFFF, so
  // both fall through to the replacement, as does a lone continuation byte.
  if (lead >= 0xC2 && lead <= 0xDF) {
    more = 1, code = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    more = 2, code = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    more = 3, code = lead & 0x07, least = 0x10000;
  } else {
    return kReplacement;
  }
  for (; more > 0; --more) {
    // The terminating 0 fails this test too, so a sequence cut off by the end of the text is never
    // read past it. The byte that failed is not consumed and is decoded next as a lead.
    if ((*p & 0xC0) != 0x80) return kReplacement;
    code = code << 6 | (*p++ & 0x3F);
  }
  // Overlong forms, surrogates and values past the last plane are not characters.
  if (code < least || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return kReplacement;
  return code;
}

}  // namespace

// With a capacity of 0 nothing is written, not even the terminator; otherwise out is always
// terminated. A null text converts as an empty one.
std::size_t utf8ToUtf16(const char* text, char16_t* out, std::size_t capacity) {
  if (capacity == 0) return 0;
  std::size_t n = 0;
  const auto* p = reinterpret_cast<const unsigned char*>(text ? text : "");
  while (*p) {
    const char32_t c = decode(p);
    if (c < 0x10000) {
      // One place stays free for the terminator. The first character that does not fit ends the
      // conversion, even if a shorter one follows.
      if (n + 1 >= capacity) break;
      out[n++] = static_cast<char16_t>(c);
    } else {
      if (n + 2 >= capacity) break;
      // U+1F600 less 0x10000 is 0xF600: its upper ten bits, 0x3D, give D83D and its lower ten,
      // 0x200, give DE00.
      out[n++] = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out[n++] = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  out[n] = 0;
  return n;
}

GameMode* getGameMode() { return level() ? &level()->gameMode() : nullptr; }

void selectPlayerVehicle(const char* name) {
  if (Level* l = level()) l->selectPlayerVehicle(name ? name : "");
}

void setRenderScale(float scale) {
  if (Level* l = level()) l->setRenderScale(scale);
}

void setForceScreenBlur(bool on) {
  if (Level* l = level()) l->setForceScreenBlur(on);
}

float getCurFrameGameElapsed() { return level() ? level()->frameGameElapsed() : 0.0f; }

void fastReloadMap() {
  if (Level* l = level()) l->requestFastReload();
}

// The named-data table is asked first; the loader is consulted only when the table is absent or
// has not resolved the name.
bool isSbfAlreadyLoaded(const char* name) {
  if (!name || !*name) return false;
  if (datamng::ExtPointerTable* table = datamng::ExtPointerTable::get(); table && table->isResolved(name)) return true;
  return CommonDataLoader::exists() && CommonDataLoader::get()->isLoadedOrLoading(name);
}

bool isSystemMenuOpen() { return false; }

const char* getSelectedRegion() { return kRegion; }

const char* getSelectedLanguage() { return gprj::LANGUAGE_IO::currentLanguageName(); }

void setShutdown() {
  if (vel::APPLICATION_BASE* app = vel::currentApplicationBase()) app->SetQuit();
}

// A stored 0, a missing option and a null name all read the same to the caller.
std::int32_t getSetting(const char* name) {
  std::int32_t value = 0;
  return name && vels::getIntOption(kGraphicsGroup, name, &value) ? value : 0;
}

std::int32_t scoresServer() { return 0; }

bool steamConnected() {
  const ports::Online* online = ports::online();
  return online && online->serviceRunning();
}

const char16_t* getPlayerName() {
  const ports::Online* online = ports::online();
  std::size_t n = utf8ToUtf16(online ? online->personaName() : "", gPlayerName, kPlayerNameCapacity);
  // 16 units pass whole; 17 become 15 and the mark. If unit 14 is a high surrogate its other half
  // would be cut off, so it goes too and the mark lands at index 14.
  if (n > kPlayerNameShown) {
    n = kPlayerNameShown - 1;
    if (isHighSurrogate(gPlayerName[n - 1])) --n;
    gPlayerName[n] = kCutMark;
    gPlayerName[n + 1] = 0;
  }
  return gPlayerName;
}

void fadeIn(std::int32_t mode) {
  if (ScreenFader* fader = ScreenFader::get()) fader->fadeIn(mode);
}

void fadeOut() {
  if (ScreenFader* fader = ScreenFader::get()) fader->fadeOut();
}

void startVirusRunGame() {
  const ports::Network* network = ports::network();
  // The clock counts microseconds, so 2500000 becomes 2.5 seconds. This runs on servers and
  // clients alike.
  setVirusRunStartTime(network ? static_cast<float>(network->networkTime()) * kMicroseconds : 0.0f);
  forEachVehicle([](ports::Vehicles& vehicles, Vehicle* v) {
    if (vehicles.isLocalPlayer(v)) vehicles.prepareForVirusRun(v);
  });
}

void finishVirusRunGame() {
  if (!onServer()) return;
  if (gs::GameStatImporter::exists()) gs::GameStatImporter::get()->reportVirusStats(0.0f, true);
  forEachVehicle([](ports::Vehicles& vehicles, Vehicle* v) { vehicles.notifyStats(v); });
  // Reset last, after the final figures and each car's notice have gone out.
  setVirusRunStartTime(kNoVirusRun);
}

void readyToRestartVirusRun() {
  Vehicle* car = ports::localPlayerVehicle(0);
  if (car && gs::GameStatImporter::exists()) gs::GameStatImporter::get()->readyToRestart(car);
}

void allAreReadyToRestartVirusRun() {
  if (!onServer()) return;
  if (ports::Network* network = ports::network()) network->broadcastAllAreReadyToRestartVirusRun();
}

const char* getResolution(std::int32_t n) {
  // The sign is tested before the cast, which would turn -1 into 4294967295.
  return n >= 0 && level() ? level()->resolutionText(static_cast<std::uint32_t>(n)) : nullptr;
}

void updateGraphicSettings(std::int32_t resolution, std::int32_t shadows, std::int32_t textures,
                           std::int32_t postprocess, std::int32_t water, std::int32_t aspect,
                           std::int32_t antialiasing, std::int32_t vsync) {
  if (Level* l = level())
    l->updateGraphicSettings(static_cast<std::uint32_t>(resolution), shadows, textures, postprocess, water, aspect,
                             antialiasing, vsync);
}

void showTrophyUnlocking(std::int32_t award, const char* text) {
  if (Level* l = level()) l->showTrophyUnlocking(award, text ? text : "");
}

void playAnimCamera(float) {
  if (Level* l = level()) l->playAnimCamera();
}

}  // namespace game

namespace hud {

void minimapSetVisible(bool on) {
  if (MinimapImport::exists()) MinimapImport::get()->visible = on;
}

}  // namespace hud
