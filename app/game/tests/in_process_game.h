#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/game/tests/display_options_file.h"
#include "app/start/application.h"
#include "game/level/level.h"

namespace gametest {

constexpr float kFrame = 1.0f / 60.0f;
constexpr int kMaxLoadFrames = 2000;

// The screen the game starts on: the first run's choice (the largest mode,
// 1024 x 768 off screen, every effect on), or a small one with every effect
// still on and the smaller of the two shadow maps that draw shadows, for
// tests that do not look at the frame. The frames are drawn on the CPU, and
// at the first run's sizes they take most of such a test's time.
enum class Screen { kSmall, kFirstRun };

constexpr std::int32_t kSmallWidth = 256, kSmallHeight = 192;

// Writes the options file of the folder with the small screen.
inline void writeSmallScreen(const std::string& options) {
  ASSERT_TRUE(writeDisplayOptions(options + "/config.vel", {{"Resolution", 0},
                                                            {"XResolution", kSmallWidth},
                                                            {"YResolution", kSmallHeight},
                                                            {"BPP", 32},
                                                            {"WindowMode", 0},
                                                            {"ShadowsQuality", 2}}))
      << options;
}

// The game in the test's process, off screen and silent, with "-dev -map MAP":
// ticks until the level runs and the loader has let the application go (it
// stays busy for a few frames after the level runs). The frames it took.
inline void startOnMap(orn::APPLICATION& app, const std::string& program, const std::string& map,
                       int* loadFrames = nullptr, Screen screen = Screen::kSmall) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("ALSOFT_DRIVERS", "null", 1);
  std::string options = testing::TempDir() + program + "_options";
  std::filesystem::create_directories(options);
  if (screen == Screen::kSmall) {
    ASSERT_NO_FATAL_FAILURE(writeSmallScreen(options));
  }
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
