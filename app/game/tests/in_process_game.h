#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/start/application.h"
#include "game/level/level.h"

namespace gametest {

constexpr float kFrame = 1.0f / 60.0f;
constexpr int kMaxLoadFrames = 2000;

// The game in the test's process, off screen and silent, with "-dev -map MAP":
// ticks until the level runs and the loader has let the application go (it
// stays busy for a few frames after the level runs). The frames it took.
inline void startOnMap(orn::APPLICATION& app, const std::string& program, const std::string& map,
                       int* loadFrames = nullptr) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("ALSOFT_DRIVERS", "null", 1);
  std::string options = testing::TempDir() + program + "_options";
  std::filesystem::create_directories(options);
  ASSERT_TRUE(app.Init((program + " -dev -map " + map + " -ini " + options).c_str()));
  game::Level* level = game::Level::get();
  ASSERT_NE(level, nullptr);
  int frames = 0;
  while ((!level->isRunning() || app.IdleCount() > 0) && frames < kMaxLoadFrames && !app.QuitRequested()) {
    app.Tick(kFrame);
    ++frames;
  }
  ASSERT_TRUE(level->isRunning()) << "after " << frames << " frames";
  if (loadFrames) *loadFrames = frames;
}

}  // namespace gametest
