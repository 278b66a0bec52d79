// The resolution list the settings offer, the trophy notices' turns and the
// level's trophy movie, which the movie port brings after the level is made.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/level/resolution_list.h"
#include "game/level/tests/level_fixture.h"
#include "game/level/trophy_movie.h"
#include "game/level/trophy_notices.h"
#include "game/ports/movies.h"

namespace {

using game::DisplayMode;
using game::ResolutionList;

// Seven modes go in and four come out. One is too narrow at 639, one too low at 479, and two are
// 800 by 600 at 60 Hz, which count as one. The rest are ordered by size and then by refresh rate.
TEST(ResolutionList, FiltersSortsAndMergesTheModes) {
  std::vector<DisplayMode> modes = {
      {1024, 768, 22, 60}, {800, 600, 22, 75}, {800, 600, 21, 60}, {800, 600, 22, 60},
      {639, 480, 22, 60},  {640, 479, 22, 60}, {640, 480, 22, 60},
  };
  auto list = std::make_unique<ResolutionList>();
  list->build(modes.data(), static_cast<std::uint32_t>(modes.size()));
  ASSERT_EQ(list->modeCount(), 4u);
  const std::uint32_t expected[][3] = {{640, 480, 60}, {800, 600, 60}, {800, 600, 75}, {1024, 768, 60}};
  for (std::uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(list->mode(i).width, expected[i][0]) << i;
    EXPECT_EQ(list->mode(i).height, expected[i][1]) << i;
    EXPECT_EQ(list->mode(i).refreshRate, expected[i][2]) << i;
  }
  // The format is not compared: the first of equal modes stays.
  EXPECT_EQ(list->mode(1).format, 21u);
  // The text leaves out the refresh rate, so the 60 Hz and 75 Hz entries read the same and only
  // the index tells them apart.
  EXPECT_STREQ(list->text(1), "800x600");
  EXPECT_STREQ(list->text(2), "800x600");
  EXPECT_EQ(list->text(4), nullptr);
  std::uint32_t w = 0, h = 0;
  // An index past the end gives the size of the first mode, where text gives null for the same
  // mistake.
  list->modeSize(9, w, h);
  EXPECT_EQ(w, 640u);
  EXPECT_EQ(h, 480u);
}

TEST(ResolutionList, KeepsTwoHundredFiftySixModesAndAnyPairsText) {
  std::vector<DisplayMode> modes;
  // The widths run from 640 to 896, one more mode than the list can hold, so the last one must be
  // dropped.
  for (std::uint32_t i = 0; i < 257; ++i) modes.push_back({640 + i, 480, 22, 60});
  // Replaces the narrowest mode with the widest possible. Its two ten-digit numbers and the x make
  // 21 characters, which the text buffer has to hold along with the closing zero.
  modes[0] = {2147483647u, 2147483647u, 22, 60};
  auto list = std::make_unique<ResolutionList>();
  list->build(modes.data(), static_cast<std::uint32_t>(modes.size()));
  EXPECT_EQ(list->modeCount(), 256u);
  EXPECT_EQ(list->textCount(), 256u);
  // The 257th mode was dropped before sorting; the widest sorts last, whole.
  EXPECT_EQ(list->mode(254).width, 640u + 255u);
  EXPECT_STREQ(list->text(255), "2147483647x2147483647");
}

struct RecordingMovie final : game::ports::Movie {
  void update(float) override { ++updates; }
  bool isPlaying() const override { return playing; }
  // Starting a label marks the movie as playing, and nothing here ever ends it. A test sets
  // playing to false to stand for the end of the run.
  void playLabel(const char* label, std::int32_t a, std::int32_t b) override {
    calls.push_back(std::string(label) + " " + std::to_string(a) + " " + std::to_string(b));
    playing = true;
  }
  void playLabels(const char* from, const char* to, std::int32_t) override {
    calls.push_back(std::string(from) + ".." + to);
  }
  void setText(const char* node, const char* text) override { calls.push_back(std::string(node) + "=" + text); }
  void render() override {}
  std::vector<std::string> calls;
  bool playing = false;
  int updates = 0;
};

TEST(TrophyNotices, ThreeInOneFrameShowInTurn) {
  game::TrophyNotices notices;
  RecordingMovie movie;
  notices.show(1, "first");
  notices.show(2, "second");
  // The string is a temporary that is gone after this statement, so show must copy the text. Its
  // 40 characters are cut to 31, as the last check shows.
  notices.show(3, std::string(40, 'x').c_str());
  // Starts only the first notice, though three are waiting, and makes three calls: the trophy's
  // label, the run of the animation and the text.
  notices.update(0.016f, &movie);
  EXPECT_EQ(movie.calls, (std::vector<std::string>{"scroll_trophy 1 1", "start_scren_anim..end_scren_anim",
                                                   "bronze_champion_txt=first"}));
  movie.calls.clear();
  notices.update(0.016f, &movie);
  EXPECT_TRUE(movie.calls.empty()) << "the next waits for the run to end";
  movie.playing = false;
  notices.update(0.016f, &movie);
  ASSERT_EQ(movie.calls.size(), 3u);
  EXPECT_EQ(movie.calls[2], "bronze_champion_txt=second");
  movie.playing = false;
  movie.calls.clear();
  notices.update(0.016f, &movie);
  ASSERT_EQ(movie.calls.size(), 3u);
  EXPECT_EQ(movie.calls[0], "scroll_trophy 3 3");
  EXPECT_EQ(movie.calls[2], "bronze_champion_txt=" + std::string(31, 'x'));
  EXPECT_EQ(notices.pending(), 0u);
  // The movie was stepped once in each of the four updates, including the one in which the next
  // notice had to wait.
  EXPECT_EQ(movie.updates, 4);
}

// A port over one recording movie, when it has the trophy movie at all.
struct RecordingMovies final : game::ports::Movies {
  explicit RecordingMovies(bool hasMovie) : hasMovie(hasMovie) {}
  // Each request is noted, even a refused one, so a test can tell a remembered answer from a
  // repeated question.
  game::ports::Movie* acquire(const char* name) override {
    asked.push_back(name);
    return hasMovie ? &movie : nullptr;
  }
  void release(game::ports::Movie* released, const char* name) override {
    // A movie must come back to the port that lent it, so any other pointer fails the test.
    EXPECT_EQ(released, &movie);
    returned.push_back(name);
  }
  void flushHud() override { ++flushes; }
  bool hasMovie;
  RecordingMovie movie;
  std::vector<std::string> asked;
  std::vector<std::string> returned;
  int flushes = 0;
};

TEST(TrophyMovie, IsAskedOnceOfEachPortAndGoesBackToItsOwn) {
  game::TrophyMovie trophy;
  EXPECT_EQ(trophy.get(), nullptr) << "no port yet";
  RecordingMovies without(false);
  game::ports::installMovies(&without);
  EXPECT_EQ(trophy.get(), nullptr);
  EXPECT_EQ(trophy.get(), nullptr);
  EXPECT_EQ(without.asked, std::vector<std::string>{"I_hud_trophies"}) << "not every frame";

  // A refusal is remembered only for the port that gave it. Installing another one makes the next
  // get ask again.
  RecordingMovies with(true);
  game::ports::installMovies(&with);
  EXPECT_EQ(trophy.get(), &with.movie);
  EXPECT_EQ(trophy.get(), &with.movie);
  EXPECT_EQ(with.asked.size(), 1u);
  // The port goes before the level at shutdown.
  game::ports::installMovies(nullptr);
  // No port is installed by now, yet the movie still goes back, so the holder must remember the
  // port it came from and not look up the current one.
  trophy.release();
  EXPECT_EQ(with.returned, std::vector<std::string>{"I_hud_trophies"});
  EXPECT_TRUE(without.returned.empty());
  trophy.release();
  EXPECT_EQ(with.returned.size(), 1u) << "given back once";
}

// The port outlives the level, as the flash player's does.
class LevelTrophyTest : public level_test::LevelFixture {
 protected:
  // Takes the port away first, then lets the base bring the level down. The port is a member and
  // lives past TearDown, so a movie the level still holds can go back to it.
  void TearDown() override {
    game::ports::installMovies(nullptr);
    LevelFixture::TearDown();
  }
  RecordingMovies port{true};
};

TEST_F(LevelTrophyTest, ANoticeWaitsForThePortMadeAfterTheLevelThenPlays) {
  game::Level& level = runningLevel();
  level.showTrophyUnlocking(2, "silver");
  // With no port installed the update must leave the notice in the queue, and the render after it
  // has nothing to draw.
  level.update(0.016f);
  level.renderTrophiesHud();
  EXPECT_EQ(level.pendingTrophies(), 1u) << "no movie to play it on";

  game::ports::installMovies(&port);
  level.update(0.016f);
  EXPECT_EQ(level.pendingTrophies(), 0u);
  EXPECT_EQ(port.movie.calls, (std::vector<std::string>{"scroll_trophy 2 2", "start_scren_anim..end_scren_anim",
                                                        "bronze_champion_txt=silver"}));
  level.renderTrophiesHud();
  // The earlier render came before the port was there, so only this one flushes. The movie was
  // asked for once and shared by the update and the render.
  EXPECT_EQ(port.flushes, 1);
  EXPECT_EQ(port.asked.size(), 1u);

  game::ports::installMovies(nullptr);
  // The level is destroyed after its port was uninstalled, and the movie has to find its way back
  // all the same.
  game::Level::destroy();
  EXPECT_EQ(port.returned, std::vector<std::string>{"I_hud_trophies"});
}

}  // namespace
