#pragma once

#include <cstdint>

#include "app/game/orn/render_lock.h"
#include "app/gprj/application.h"
#include "fs/drives/system.h"

namespace orn {

inline constexpr char kGameName[] = "Brakkon 2";
inline constexpr std::uint16_t kGameIcon = 101;

// The game's application: the framework's start-up steps, then the game's
// (orn::GAME), and rendering under the render lock.
class APPLICATION : public gprj::APPLICATION {
 public:
  APPLICATION();
  ~APPLICATION() override;

  // The thirteen start-up steps; a failing framework step shows its start-up
  // error, the game's report their own. False at the first failure.
  bool Init(const char* commandLineText) override;
  // Whatever Init made, also after a failed Init.
  void Shutdown() override;
  // The render steps: nothing while the loading screen draws, else under the render lock.
  void BeginRender() override;
  void RenderAndPresent() override;

  bool SetNames(const char* commandLineText);
  // The game object, then the game's level loader; false when either is missing.
  bool InitGameApplication();

  // The configuration folder found at start-up; empty when there is none.
  const char* ConfigFolder() const { return configFolder_; }

 private:
  char configFolder_[fs::kHostPathCapacity] = {};
};

// The program: Init, Run after a successful Init, always Shutdown. 0 after a run, 2 when Init failed.
int RunApplication(APPLICATION& app);

}  // namespace orn
