// A level's flash viewer from scenes that sbfpack packs out of moviec's
// scene form: a "FlashMovie" section and the "FlashViewer" section naming it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "game/ports/gui.h"
#include "game/ports/movies.h"
#include "gui/fv/flash_movie_import.h"
#include "gui/fv/flash_system.h"
#include "gui/fv/flash_viewer_data.h"
#include "gui/fv/flash_viewer_import.h"
#include "gui/swf/charaster.h"
#include "gui/swf/movie_cache.h"
#include "gui/swf/movie_instance.h"
#include "tools/moviec/movie_builder.h"
#include "tools/moviec/movie_source.h"
#include "tools/scene/tests/scene_fixture.h"

namespace {

// The same value as the "duration 0.125" line in the movie text below; the two must change
// together. Being a power of two it is exact as a float, so repeated ticks add up without
// rounding, and its four bytes can be searched for in a compiled section.
constexpr float kDuration = 0.125f;

// A root movie of n frames, each showing a square, at kDuration a frame.
std::string movieOf(int frames) {
  std::string text = "bounds 0 10 0 10\nduration 0.125\nroot main\nshape dot name=dot\n  rect 0 0 1 1 0xFFFFFFFF\nend\n";
  text += "movie main name=main\n";
  // Each frame places the same dot again, so however many frames there are, one character serves
  // them all.
  for (int f = 0; f < frames; ++f) text += "  frame\n    place dot\n";
  return text + "end\n";
}

std::string bytesOf(const std::vector<std::uint8_t>& v) { return std::string(v.begin(), v.end()); }

// Runs each test against real importers: a movie description is compiled into sections, packed
// into a scene file by the external packer and loaded through the scene fixture. Loading fills the
// viewer's data; the tests then call OnMapLoaded, OnTimer and render by hand, in place of the
// game's own callbacks.
class FlashViewerTest : public scenetest::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    // Both importers must exist before a scene is loaded, since loading its sections hands them
    // the data.
    ASSERT_TRUE(fv::FlashMovieImport::create());
    ASSERT_TRUE(fv::FlashViewerImport::create());
    viewer = fv::FlashViewerImport::get();
  }
  void TearDown() override {
    // The scene goes while the importers still exist, because releasing its sections calls back
    // into them; the viewer drops its data and instance that way.
    handle.reset();
    fv::FlashViewerImport::destroy();
    fv::FlashMovieImport::destroy();
    SceneTest::TearDown();
  }

  moviec::ViewerSections compile(const std::string& description) {
    moviec::Problems problems;
    moviec::MovieSource source;
    moviec::BuiltMovie movie;
    moviec::ViewerSections sections;
    std::string error;
    // Each step feeds the next, so the chain stops at the first failure. The check is a non-fatal
    // EXPECT because gtest's ASSERT macros need a function returning void; after a failure the
    // sections are still returned, and the caller goes on with whatever they hold.
    EXPECT_TRUE(moviec::readMovieText("viewer.movie", description, &source, &problems) &&
                moviec::buildMovie(source, &movie, &problems) && moviec::viewerSections(movie, &sections, &error))
        << error;
    return sections;
  }

  // Packs "scenes/level.sbf" from the compiled sections and the manifest's lines.
  int pack(const moviec::ViewerSections& sections, const std::string& lines) {
    dir.write("src/movie.section", bytesOf(sections.movie));
    dir.write("src/viewer.section", bytesOf(sections.viewer));
    dir.write("src/level.txt", lines);
    // The paths are single-quoted for the shell, and the packer's stderr is dropped. A return of 0
    // from this method means the scene was packed.
    const std::string command =
        std::string(SBFPACK) + " '" + (dir / "src/level.txt") + "' '" + (dir / "scenes/level.sbf") + "' 2>/dev/null";
    return std::system(command.c_str());
  }
  // The movie's section, then the viewer's line, both root dependencies.
  int packViewer(const moviec::ViewerSections& sections, const std::string& viewerLine) {
    // Sections are numbered from 1 in manifest order: the movie is 1 and the viewer 2, which is
    // what the viewer line's "deps=1" and the root list rely on.
    return pack(sections, "section FlashMovie version=1 from=movie.section\n" + viewerLine + "\nroot 1,2\n");
  }
  std::string viewerLine(const moviec::ViewerSections& sections, int version = 1) {
    // The reference pairs the slot's position in the viewer section with the number of the section
    // it is to name, here 1, the movie.
    return "section FlashViewer version=" + std::to_string(version) +
           " deps=1 from=viewer.section ref=" + std::to_string(sections.slotAt) + ":1";
  }
  bool loadLevel(const std::string& description) {
    moviec::ViewerSections sections = compile(description);
    // Loading is tried only when packing succeeded.
    return packViewer(sections, viewerLine(sections)) == 0 && load("scenes/level.sbf") == 0;
  }

  // The root frame after each of n ticks of one frame's time.
  std::vector<std::int32_t> framesOver(int n) {
    std::vector<std::int32_t> frames;
    for (int i = 0; i < n; ++i) {
      // The tick comes before the reading, so the first element is the frame after one tick, not
      // the starting frame.
      viewer->OnTimer(kDuration);
      frames.push_back(viewer->instance()->getCurrentFrame());
      EXPECT_TRUE(viewer->instance()->isPlaying());
    }
    return frames;
  }

  fv::FlashViewerImport* viewer = nullptr;
};

TEST_F(FlashViewerTest, AOneFrameMovieLoopsWithoutAdvancing) {
  ASSERT_TRUE(loadLevel(movieOf(1))) << reports.text();
  ASSERT_NE(viewer->data(), nullptr);
  ASSERT_NE(viewer->data()->movie, nullptr);
  EXPECT_EQ(viewer->instance(), nullptr) << "until the level has loaded";
  EXPECT_TRUE(viewer->OnMapLoaded("scenes/level.sbf"));
  ASSERT_NE(viewer->instance(), nullptr);
  EXPECT_EQ(viewer->instance()->getFrameCount(), 1u);
  // The only frame is also the last, so each wrap lands on frame 0 again, and framesOver checks
  // that the movie still counts as playing.
  EXPECT_EQ(framesOver(5), (std::vector<std::int32_t>{0, 0, 0, 0, 0}));
}

TEST_F(FlashViewerTest, ATenFrameMovieLoopsOverAllTen) {
  ASSERT_TRUE(loadLevel(movieOf(10))) << reports.text();
  ASSERT_TRUE(viewer->OnMapLoaded("scenes/level.sbf"));
  ASSERT_NE(viewer->instance(), nullptr);
  EXPECT_EQ(viewer->instance()->getCurrentFrame(), 0);
  // A frame's time must be passed, not only reached, before the next shows.
  EXPECT_EQ(framesOver(12), (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1}));
}

TEST_F(FlashViewerTest, AnotherVersionIsRefused) {
  moviec::ViewerSections sections = compile(movieOf(1));
  // Packing accepts version 2, so the refusal has to come from the load.
  ASSERT_EQ(packViewer(sections, viewerLine(sections, 2)), 0);
  EXPECT_NE(load("scenes/level.sbf"), 0);
  EXPECT_EQ(viewer->data(), nullptr);
  // A map without a viewer is no error: the call succeeds and simply makes no instance.
  EXPECT_TRUE(viewer->OnMapLoaded("scenes/level.sbf"));
  EXPECT_EQ(viewer->instance(), nullptr);
}

TEST_F(FlashViewerTest, ASecondMapLoadedReplacesTheInstance) {
  ASSERT_TRUE(loadLevel(movieOf(10))) << reports.text();
  ASSERT_TRUE(viewer->OnMapLoaded("scenes/level.sbf"));
  // Moves the first instance along its timeline, so that frame 0 after the second call shows a new
  // instance and not the old one kept.
  viewer->OnTimer(3 * kDuration);
  ASSERT_TRUE(viewer->OnMapLoaded("scenes/level.sbf"));
  ASSERT_NE(viewer->instance(), nullptr);
  // The count lives in the movie's shared data, so it still shows an instance that was replaced
  // without being released.
  EXPECT_EQ(viewer->data()->movie->liveInstances, 1u) << "the first instance was released";
  EXPECT_EQ(viewer->instance()->getCurrentFrame(), 0);
}

TEST_F(FlashViewerTest, ReleasingTheSectionDropsDataAndInstance) {
  ASSERT_TRUE(loadLevel(movieOf(10))) << reports.text();
  ASSERT_TRUE(viewer->OnMapLoaded("scenes/level.sbf"));
  ASSERT_NE(viewer->instance(), nullptr);
  handle.reset();
  EXPECT_EQ(viewer->data(), nullptr);
  EXPECT_EQ(viewer->instance(), nullptr);
  // With data and instance gone, ticking, drawing and another map load must all cope with null
  // pointers.
  viewer->OnTimer(kDuration);
  viewer->render();
  EXPECT_TRUE(viewer->OnMapLoaded("scenes/level.sbf"));
  EXPECT_EQ(viewer->instance(), nullptr);
}

// A slot that names no checked movie leaves the viewer without one, said once.
TEST_F(FlashViewerTest, AReferenceToNoMovieIsNull) {
  moviec::ViewerSections sections = compile(movieOf(1));
  const std::string movie = "section FlashMovie version=1 from=movie.section\n";
  const std::string viewerOf = "section FlashViewer version=1 from=viewer.section ";
  // Left open at the colon; each case appends the number of the section its slot should name.
  const std::string slot = "ref=" + std::to_string(sections.slotAt) + ":";
  struct Case {
    const char* what;
    std::string manifest;
  } cases[] = {
      {"no reference", movie + viewerOf + "deps=1\nroot 1,2\n"},
      // The last viewer names the one before it, whose root is no movie.
      {"a viewer's section", movie + viewerOf + "deps=1 " + slot + "1\n" + viewerOf + "deps=2 " + slot + "2\nroot 1,2,3\n"},
  };
  // Both scenes must load successfully: a viewer without a movie is reported, not refused.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Emptied for each case, so the count below covers this load alone.
    reports.lines.clear();
    ASSERT_EQ(pack(sections, c.manifest), 0);
    ASSERT_EQ(load("scenes/level.sbf"), 0) << reports.text();
    // In the second case the first viewer does name the movie, so a null movie here also shows
    // that the data held is the later viewer's.
    ASSERT_NE(viewer->data(), nullptr);
    EXPECT_EQ(viewer->data()->movie, nullptr);
    std::size_t said = 0;
    // The comparison adds 1 for a matching line and 0 otherwise. In the second case only the last
    // viewer may add to it, as the one before names section 1 correctly.
    for (const std::string& line : reports.lines) said += line.find("names no loaded movie section") != std::string::npos;
    EXPECT_EQ(said, 1u) << reports.text();
    EXPECT_TRUE(viewer->OnMapLoaded("scenes/level.sbf"));
    EXPECT_EQ(viewer->instance(), nullptr);
    // Releases this scene before the next case packs and loads another under the same path.
    handle.reset();
  }
}

// The section's movie is checked as a movie file is: a frame duration of 0
// would hold the timeline's advance for ever.
TEST_F(FlashViewerTest, ABrokenMovieSectionIsRefused) {
  moviec::ViewerSections sections = compile(movieOf(3));
  std::uint8_t duration[4];
  std::memcpy(duration, &kDuration, sizeof duration);
  // Finds the duration by its bytes as this machine stores a float, so the test needs no knowledge
  // of the section's layout. The first match is taken.
  auto at = std::search(sections.movie.begin(), sections.movie.end(), duration, duration + 4);
  ASSERT_NE(at, sections.movie.end());
  // Four zero bytes read back as the float 0.
  std::fill(at, at + 4, 0);
  ASSERT_EQ(packViewer(sections, viewerLine(sections)), 0);
  EXPECT_NE(load("scenes/level.sbf"), 0);
  EXPECT_NE(reports.text().find("frame duration"), std::string::npos) << reports.text();
  // The refused movie must leave no entry behind, and the viewer that depends on it must not have
  // been given data.
  EXPECT_EQ(fv::FlashMovieImport::get()->entryCount(), 0u);
  EXPECT_EQ(viewer->data(), nullptr);
}

// The level's trophy movie as the game world reaches it: an instance of a
// cached movie, its label plays and its text by the controller's name.
const char* const kTrophy = R"(bounds 0 10 0 10
duration 0.125
root main
text title "Title"
movie scroll name=scroll_trophy
  frame
  frame
  frame
end
movie main name=main
  frame label=start_scren_anim
    place scroll
    place title
  frame
  frame label=end_scren_anim
end
node scroll_trophy scroll
controller bronze_champion_txt title
)";

TEST_F(FlashViewerTest, TheMoviePortPlaysInstancesOfCachedMovies) {
  moviec::Problems problems;
  moviec::MovieSource source;
  moviec::BuiltMovie built;
  ASSERT_TRUE(moviec::readMovieText("trophy.movie", kTrophy, &source, &problems) &&
              moviec::buildMovie(source, &built, &problems));
  std::vector<std::uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(moviec::movieFile(built, "dswf/I_hud_trophies.dswf", &bytes, &error)) << error;
  // Stored under the folder and extension that acquire adds to the bare name "I_hud_trophies".
  dir.write("dswf/I_hud_trophies.dswf", bytesOf(bytes));

  // The cache comes up before the port and the viewers, and goes down after both have stopped.
  ASSERT_TRUE(swf::MovieCache::create());
  ASSERT_TRUE(fv::startMoviePort());
  ASSERT_TRUE(fv::startFlashViewers());
  game::ports::Movies* movies = game::ports::movies();
  ASSERT_NE(movies, nullptr);
  ASSERT_NE(game::ports::flashViewers(), nullptr);
  EXPECT_EQ(movies->acquire("absent"), nullptr);
  game::ports::Movie* trophy = movies->acquire("I_hud_trophies");
  ASSERT_NE(trophy, nullptr) << reports.text();
  EXPECT_TRUE(swf::MovieCache::get()->contains("I_hud_trophies"));
  EXPECT_FALSE(trophy->isPlaying());
  // The scroll movie has three frames, so 2 is its last.
  trophy->playLabel("scroll_trophy", 2, 2);
  // The start label is on frame 0 and the end label on frame 2; the final 0 asks for no loop.
  trophy->playLabels("start_scren_anim", "end_scren_anim", 0);
  trophy->setText("bronze_champion_txt", "Gold");
  EXPECT_TRUE(trophy->isPlaying());
  // As in the ten-frame test, the first tick only reaches a frame's time, so the third shows frame
  // 2, the end label's. After the fourth the play must be over.
  for (int i = 0; i < 4; ++i) trophy->update(kDuration);
  EXPECT_FALSE(trophy->isPlaying()) << "played once to its end label";
  game::ports::renderFlashViewers();
  // The name goes along with the movie; with its only user gone, the cache must no longer hold it.
  movies->release(trophy, "I_hud_trophies");
  EXPECT_FALSE(swf::MovieCache::get()->contains("I_hud_trophies"));
  fv::stopFlashViewers();
  fv::stopMoviePort();
  swf::MovieCache::destroy();
  EXPECT_EQ(game::ports::movies(), nullptr);
  EXPECT_EQ(game::ports::flashViewers(), nullptr);
}

}  // namespace
