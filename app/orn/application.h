#pragma once

#include <mutex>

#include "app/gprj/application.h"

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
};

// Held around each frame's render; the loading screen's thread takes it while it draws.
std::recursive_mutex& renderLock();

// The program: Init, Run after a successful Init, always Shutdown. 0 after a run, 2 when Init failed.
int RunApplication(APPLICATION& app);

}  // namespace orn
