#pragma once

#include <cstddef>

#include "core/cstl/singleton.h"

namespace orn {

class OS_HANDLER;

// The game object: brings the game up on the framework orn::APPLICATION::Init
// built, and takes it down again.
class GAME : public cstl::Singleton<GAME> {
 public:
  // The start-up's 28 steps in order; a failing step is reported through
  // gprj::reportInitError and ends it with false, undoing nothing (Shutdown does).
  bool Init();
  // The shutdown's 20 steps; steps 2 to 9 only once the subsystems were
  // created (the game event manager exists), 10 to 20 for whatever exists.
  void Shutdown();

  // Every game subsystem in its fixed order; every step runs, and the answer
  // is true when all of them made their object. A step that fails names its
  // class in the log.
  bool CreateSubsystems();
  // Takes them down in its own fixed order; what does not exist is skipped.
  void DestroySubsystems();

  OS_HANDLER* OsHandler() const { return osHandler_; }

 private:
  OS_HANDLER* osHandler_ = nullptr;
};

// The languages the game knows, in the order of their rows: "english",
// "french", "spanish", "german", "italian" and "russian".
inline constexpr std::size_t kLanguageCount = 6;
const char* languageName(int row);
// The row of the current language, letter case aside; 0 without a language
// object or for a language not in the table.
int getLanguageIndex();
// "/Textures/": the row's prefixed names first, then the add-on and the base archive.
void mountTextures(int row);
void mountLanguageTextures();

// Consulted before each start-up step that can fail: false makes the step
// fail as if its work had; null (the default) lets every step run.
using StepProbe = bool (*)(int step);
void setStepProbe(StepProbe probe);
bool stepMayRun(int step);
// The libraries' start calls beside the subsystem creation are probed as
// steps of their own, in start-up order: the ground's from 101, the ports' from 111.
inline constexpr int kGroundFirstStep = 101;
inline constexpr int kPortsFirstStep = 111;

}  // namespace orn
