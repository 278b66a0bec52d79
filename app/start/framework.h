#pragma once

#include <cstddef>

#include "app/gprj/application.h"
#include "app/ornp/hdl_timer.h"
#include "core/cstl/singleton.h"
#include "fs/drives/system.h"

namespace gprj {

// Gives the file system its time slice every frame (timer key 120).
class FileSysYielder final : public ornp::HDL_TIMER, public cstl::Singleton<FileSysYielder> {
 public:
  static constexpr std::uint32_t kOrder = 120;
  FileSysYielder();
  void OnTimer(float step) override;
};

// The start-up steps every application of the framework shares, the game's too.
// The gprj collections with the scene-import registry and the input system;
// every step runs, true when all succeeded.
bool initProjectCollections(APPLICATION_BASE& app);
void destroyProjectCollections(APPLICATION_BASE& app);
// The configuration folder resolved into `folder` (empty when there is none,
// reported), and the file system with a drive over the program folder and one
// over that folder. False when the file system cannot be made; its drives are
// mounted all the same.
bool initFileSystemDrives(APPLICATION& app, char* folder, std::size_t capacity);
// The configuration parameters over the process command line; false without them.
bool initConfigParams(APPLICATION& app);

// Asks the level loader for the map, reporting a refusal (no loader, a
// name the loader does not take).
bool requestStartMap(const char* map);
// Unloads the level and runs the loader's timer step with 1.0 s until it is idle.
void unloadLevelNow();

// The framework's own start-up over a framework that stands: the options
// file, the console network, the render system with its three display modes,
// the window, the application's file-system hook, "/config.orn", the
// language, input, the system classes, the "DBFile" scene, the
// application-init handlers and the start scripts. A failing step is reported
// through reportInitError and ends it with false.
bool initSystems();
// Takes down what initSystems made, whatever exists.
void releaseSystems();

// An application of the framework that is not the game: the framework's
// default start-up (the framework, then initSystems) and shutdown.
class FRAMEWORK_APPLICATION : public APPLICATION {
 public:
  bool Init(const char* commandLineText) override;
  void Shutdown() override;
  // The window, the collections, the file system and the configuration
  // parameters; false, shown as a start-up error, at the first failing step.
  bool InitFramework();
  void ShutdownFramework();

  const char* ConfigFolder() const { return configFolder_; }

 private:
  char configFolder_[fs::kHostPathCapacity] = {};
};

}  // namespace gprj
