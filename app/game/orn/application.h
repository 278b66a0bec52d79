#pragma once

#include <mutex>

#include "app/gprj/application.h"
#include "fs/drives/system.h"

namespace orn {

inline constexpr char kGameName[] = "Brakkon 2";
inline constexpr std::uint16_t kGameIcon = 101;

// The game's application: its own start-up and shutdown, and rendering under the render lock.
class APPLICATION : public gprj::APPLICATION {
 public:
  APPLICATION();
  ~APPLICATION() override;

  bool Init(const char* commandLineText) override;
  void Shutdown() override;
  void BeginRender() override;
  void RenderAndPresent() override;

  bool SetNames(const char* commandLineText);

  // The configuration folder found at start-up; empty when there is none.
  const char* ConfigFolder() const { return configFolder_; }

 private:
  // The file system with a drive over the program folder and one over the
  // configuration folder, then the options file, the named data and the
  // program folder as the tree's root.
  bool InitFileSystem();
  void ShutdownFileSystem();
  // The configuration service, made once the file system stands.
  bool InitConfigParams();
  // "/config.orn" and the language.
  bool InitGameData();
  // "/autoexec.orn" and, in developer mode, "/debug.orn".
  bool RunStartScripts();

  char configFolder_[fs::kHostPathCapacity] = {};
  bool fileSystem_ = false;
};

// Held around each frame's render; the loading screen's thread takes it while it draws.
std::recursive_mutex& renderLock();

// While the hold answers true (a loading screen shows, and its own thread
// draws) the render steps do nothing; without one they always run.
using RenderHold = bool (*)();
void setRenderHold(RenderHold hold);

// The program: Init, Run after a successful Init, always Shutdown. 0 after a run, 2 when Init failed.
int RunApplication(APPLICATION& app);

}  // namespace orn
