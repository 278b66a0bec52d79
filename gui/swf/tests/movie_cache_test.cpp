// The movie cache over movies that moviec's library compiles into a
// temporary folder, which the file tree serves (every open counted) and the
// drives' file search lists; and the play list of free-standing viewers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "datamng/tests/datamng_fixture.h"
#include "fs/drives/system.h"
#include "fs/tests/fake_driver.h"
#include "fs/tests/temp_dir.h"
#include "gui/swf/charaster.h"
#include "gui/swf/flash_viewer.h"
#include "gui/swf/movie_cache.h"
#include "gui/swf/movie_instance.h"
#include "tools/moviec/movie_builder.h"
#include "tools/moviec/movie_source.h"

namespace {

// Serves the files of a host folder on the calling thread, counting opens.
class FolderDriver : public FakeDriver {
 public:
  explicit FolderDriver(std::string root) : FakeDriver("folder", nullptr, 8, true), root_(std::move(root)) {}
  // Notes each path before trying it but counts only files that exist, so asked shows attempts and
  // opens shows successes. The content is copied into the FakeFile, so a later write to the folder
  // does not reach a file already open.
  fs::async::File* doOpen(const char* path) override {
    asked.push_back(path);
    std::ifstream in(root_ + "/" + path, std::ios::binary);
    if (!in) return nullptr;
    ++opens[path];
    return new FakeFile(this, path, std::string(std::istreambuf_iterator<char>(in), {}));
  }
  std::vector<std::string> asked;
  std::map<std::string, int> opens;

 private:
  std::string root_;
};

// The second frame is empty but needed: with two frames, a movie that really advanced would report
// a current frame other than 0.
const char* const kMovie = R"(bounds 0 10 0 10
root main
shape dot name=dot
  rect 0 0 1 1 0xFFFFFFFF
end
movie main name=main
  frame
    place dot
  frame
end
)";

class MovieCacheTest : public datamngtest::DatamngTest {
 protected:
  void SetUp() override {
    DatamngTest::SetUp();
    cstl::RefPtr<FolderDriver> d(new FolderDriver(dir.path()));
    ASSERT_TRUE(fs::async::MountTable::get()->mount(d, "/"));
    // A plain pointer that owns nothing: once d leaves scope, the mount has to keep the driver
    // alive for the tests that read its counts.
    driver = d.get();
    ASSERT_TRUE(fs::System::Create(false));
    const char* roots[] = {dir.path().c_str()};
    fs::System::MountDrives(roots);
    ASSERT_TRUE(swf::MovieCache::create());
    cache = swf::MovieCache::get();
  }
  void TearDown() override {
    // The cache goes first, while the data system its movies were loaded through is still up.
    swf::MovieCache::destroy();
    DatamngTest::TearDown();
    fs::System::Destroy();
  }

  // "dswf/NAME.dswf", its block of that name.
  void put(const std::string& name, const char* description = kMovie) {
    moviec::Problems problems;
    moviec::MovieSource source;
    moviec::BuiltMovie movie;
    // An ASSERT in a helper returns from the helper only, so after a failure here the test goes on
    // without the file and its own checks fail as well.
    ASSERT_TRUE(moviec::readMovieText(name, description, &source, &problems) &&
                moviec::buildMovie(source, &movie, &problems));
    std::vector<std::uint8_t> bytes;
    std::string error;
    const std::string file = "dswf/" + name + ".dswf";
    ASSERT_TRUE(moviec::movieFile(movie, file, &bytes, &error)) << error;
    dir.write(file, std::string(bytes.begin(), bytes.end()));
  }
  // Indexing the map adds a zero for a name never opened, so asking about such a file gives 0.
  int opens(const std::string& name) { return driver->opens["dswf/" + name + ".dswf"]; }

  TempDir dir;
  FolderDriver* driver = nullptr;
  swf::MovieCache* cache = nullptr;
};

TEST_F(MovieCacheTest, AMovieLoadsOnceAndIsShared) {
  put("alpha");
  swf::FlashInstanceCreationData* first = cache->getMovie("alpha");
  ASSERT_NE(first, nullptr) << reports.text();
  EXPECT_EQ(cache->getMovie("alpha"), first);
  EXPECT_EQ(opens("alpha"), 1);
  EXPECT_EQ(cache->loadedCount(), 1u);
  EXPECT_TRUE(cache->contains("alpha"));
  EXPECT_EQ(cache->getLoadedMovie("alpha"), first);
}

TEST_F(MovieCacheTest, NamesCompareWithoutCaseAndWithEitherSeparator) {
  put("menu/alpha");
  swf::FlashInstanceCreationData* first = cache->getMovie("menu/alpha");
  ASSERT_NE(first, nullptr) << reports.text();
  EXPECT_EQ(cache->getMovie("MENU/Alpha"), first);
  EXPECT_EQ(cache->getMovie("menu\\alpha"), first);
  EXPECT_EQ(cache->getLoadedMovie("Menu\\ALPHA"), first);
  // This counts opens under one spelling only; the loaded count below is what rules out a second
  // entry under another spelling.
  EXPECT_EQ(opens("menu/alpha"), 1);
  EXPECT_EQ(cache->loadedCount(), 1u);
}

TEST_F(MovieCacheTest, AFailedLoadKeepsNothingSoALaterCallLoads) {
  EXPECT_EQ(cache->getMovie("late"), nullptr);
  EXPECT_FALSE(cache->contains("late"));
  EXPECT_EQ(cache->loadedCount(), 0u);
  // The file appears only after the first call has failed, so a remembered failure would make the
  // next call fail too.
  put("late");
  EXPECT_NE(cache->getMovie("late"), nullptr) << reports.text();
  EXPECT_EQ(cache->loadedCount(), 1u);
}

TEST_F(MovieCacheTest, NamesThatMakeNoMovieGiveNull) {
  dir.write("dswf/junk.dswf", "not a data file");
  EXPECT_EQ(cache->getMovie("junk"), nullptr);
  // The file was found and opened, so the null above comes from its content and not from a missing
  // file.
  EXPECT_EQ(opens("junk"), 1);
  // A name is never cut to fit its file name, which would be another's.
  const std::string tooLong(vel::path::kMaxPath - 10, 'b');
  // The long name has kMaxPath - 10 characters; "dswf/" and ".dswf" add 5 each, so the file name
  // would come to exactly kMaxPath, with no room for a terminator.
  for (const char* name : {static_cast<const char*>(nullptr), "", tooLong.c_str()}) {
    // Cleared for each name, so that an empty list afterwards means neither the direct call nor
    // the background request even tried a file.
    driver->asked.clear();
    EXPECT_EQ(cache->getMovie(name), nullptr);
    cache->requestAsync(name);
    cache->updatePending();
    EXPECT_TRUE(driver->asked.empty()) << (name ? name : "(null)");
  }
  EXPECT_EQ(cache->loadedCount(), 0u);
  EXPECT_EQ(cache->pendingCount(), 0u);
}

TEST_F(MovieCacheTest, BackgroundLoadsRunOneStepAtATimeInRequestOrder) {
  put("first");
  put("second");
  cache->requestAsync("first");
  cache->requestAsync("second");
  // Repeats a name that is still waiting, so the queue must stay at two entries.
  cache->requestAsync("first");
  EXPECT_EQ(cache->pendingCount(), 2u) << "a pending name is asked for once";
  EXPECT_FALSE(cache->contains("first"));
  int steps = 0;
  // The step limits turn a load that never completes into a failed check instead of a hang. The
  // counter runs on into the second loop, so both loads together get at most 200 steps.
  while (!cache->contains("first") && steps < 100) {
    // The name being loaded still counts as pending until its movie is kept, hence 2 and not 1
    // here.
    EXPECT_EQ(cache->pendingCount(), 2u);
    EXPECT_EQ(opens("second"), 0) << "the second waits for the first";
    cache->updatePending();
    ++steps;
  }
  ASSERT_TRUE(cache->contains("first")) << reports.text();
  EXPECT_EQ(cache->pendingCount(), 1u) << "the step that completes the loader keeps the movie";
  EXPECT_FALSE(cache->contains("second"));
  while (!cache->contains("second") && steps < 200) {
    cache->updatePending();
    ++steps;
  }
  EXPECT_TRUE(cache->contains("second"));
  EXPECT_EQ(cache->pendingCount(), 0u);
  EXPECT_EQ(opens("first"), 1);
  EXPECT_EQ(opens("second"), 1);
}

TEST_F(MovieCacheTest, AsyncRequestsOfLoadedOrMissingMovies) {
  put("shared");
  swf::FlashInstanceCreationData* loaded = cache->getMovie("shared");
  ASSERT_NE(loaded, nullptr);
  cache->requestAsync("shared");
  EXPECT_EQ(cache->pendingCount(), 0u) << "loaded already";
  // Another user holds the file's data: the request keeps it at once.
  datamng::ExtPointerData other("dswf/shared.dswf");
  // The handle in other was taken while the movie was loaded, so this removes the cache's entry
  // but leaves the data in place. The request below can then be met without the driver, and the
  // open count stays at 1.
  cache->release("shared");
  ASSERT_TRUE(other.isResolved());
  cache->requestAsync("shared");
  EXPECT_EQ(cache->pendingCount(), 0u);
  EXPECT_EQ(cache->getLoadedMovie("shared"), loaded);
  EXPECT_EQ(opens("shared"), 1);

  cache->requestAsync("absent");
  // Missing files are dropped by the steps, not by the request, so the queue has to be run before
  // it is checked.
  for (int i = 0; i < 20 && cache->pendingCount() > 0; ++i) cache->updatePending();
  EXPECT_EQ(cache->pendingCount(), 0u) << "a failed load is dropped";
  EXPECT_FALSE(cache->contains("absent"));
}

TEST_F(MovieCacheTest, ReleaseAndClear) {
  put("kept");
  put("other");
  swf::FlashInstanceCreationData* kept = cache->getMovie("kept");
  ASSERT_NE(kept, nullptr);
  cache->release("never");
  EXPECT_EQ(cache->loadedCount(), 1u);
  EXPECT_EQ(cache->getLoadedMovie("kept"), kept);
  cache->release("KEPT");
  EXPECT_FALSE(cache->contains("kept"));
  // The temporary handle finds nothing to resolve to, which shows that the cache held the last
  // one. That is why the next getMovie opens the file a second time.
  EXPECT_FALSE(datamng::ExtPointerData("dswf/kept.dswf").isResolved()) << "its data went with the last handle";
  ASSERT_NE(cache->getMovie("kept"), nullptr);
  EXPECT_EQ(opens("kept"), 2);
  // Left pending on purpose: clear then has both a loaded movie and a waiting request to drop.
  cache->requestAsync("other");
  cache->clear();
  EXPECT_EQ(cache->loadedCount(), 0u);
  EXPECT_EQ(cache->pendingCount(), 0u);
}

// The search runs in the current folder, as the game's does in the program folder.
class PreloadTest : public MovieCacheTest {
 protected:
  void SetUp() override {
    MovieCacheTest::SetUp();
    char buffer[PATH_MAX];
    ASSERT_NE(getcwd(buffer, sizeof buffer), nullptr);
    saved_ = buffer;
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
  }
  void TearDown() override {
    // Leaves the temporary folder before the fixture, and the TempDir in it, is destroyed; the
    // current folder belongs to the whole process and would carry over into later tests.
    EXPECT_EQ(chdir(saved_.c_str()), 0);
    MovieCacheTest::TearDown();
  }
  std::string saved_;
};

TEST_F(PreloadTest, EveryMatchingFileLoads) {
  put("hud_a");
  put("hud_b");
  put("hud_c");
  put("menu");
  // Matches the pattern by name but has another extension, while menu has the extension but not
  // the name; neither may be counted among the three.
  dir.write("dswf/hud_notes.txt", "not a movie");
  cache->preloadAll("hud_*");
  EXPECT_EQ(cache->loadedCount(), 3u) << reports.text();
  EXPECT_TRUE(cache->contains("hud_a"));
  EXPECT_TRUE(cache->contains("hud_b"));
  EXPECT_TRUE(cache->contains("hud_c"));
  EXPECT_FALSE(cache->contains("menu"));
  cache->preloadAll("nothing*");
  cache->preloadAll(nullptr);
  EXPECT_EQ(cache->loadedCount(), 3u);
}

std::vector<std::uint32_t> priorities(fv::FlashViewerList& list) {
  std::vector<std::uint32_t> out;
  for (fv::FlashViewer* v = list.head(); v; v = v->nextItem()) out.push_back(v->priority());
  return out;
}

TEST_F(MovieCacheTest, ThePlayListIsSortedByPriorityEqualOnesInInsertionOrder) {
  auto* first5 = new fv::FlashViewer;
  auto* one = new fv::FlashViewer;
  auto* second5 = new fv::FlashViewer;
  auto* three = new fv::FlashViewer;
  first5->setPriority(5);
  one->setPriority(1);
  second5->setPriority(5);
  three->setPriority(3);
  fv::FlashViewerList& list = cache->viewers();
  EXPECT_EQ(priorities(list), (std::vector<std::uint32_t>{1, 3, 5, 5}));
  // The values alone cannot tell the two fives apart, so the pointers are compared: in 1, 3, 5, 5
  // the third entry must be the five listed first.
  EXPECT_EQ(list.head()->nextItem()->nextItem(), first5);
  EXPECT_EQ(list.tail(), second5);
  auto* high = new fv::FlashViewer;
  // As a signed number this would be negative and sort to the head.
  high->setPriority(0x80000000u);
  EXPECT_EQ(list.tail(), high) << "unsigned";
  // Moves the viewer from second place to behind both fives, which leaves it directly before high.
  three->setPriority(5);
  EXPECT_EQ(high->prevItem(), three) << "a new priority goes behind its equals";
  // Empty viewers are ticked and drawn as nothing.
  cache->updateViewers(0.1f);
  cache->renderViewers(0, 0xFFFFFFFFu, true);
  // The viewers made with new above are left to this call; the tests below keep theirs on the
  // stack and take them off the list with release.
  cache->destroyViewers();
  EXPECT_TRUE(list.empty());
}

TEST_F(MovieCacheTest, AViewerOfAMissingMovieStaysEmptyAndOutOfTheList) {
  fv::FlashViewer viewer("missing");
  EXPECT_EQ(viewer.instance(), nullptr);
  EXPECT_TRUE(cache->viewers().empty());
  viewer.setPriority(7);
  EXPECT_EQ(cache->viewers().head(), &viewer) << "a priority lists it all the same";
  viewer.release();
  EXPECT_TRUE(cache->viewers().empty());
  EXPECT_EQ(viewer.priority(), fv::FlashViewer::kDefaultPriority);
}

TEST_F(MovieCacheTest, AViewerHoldsItsMovieOnFrameZeroAndSetMovieResetsThePriority) {
  put("clip");
  fv::FlashViewer viewer;
  // Set before the movie so that the check below can see setMovie put the default back.
  viewer.setPriority(3);
  viewer.setMovie("clip");
  ASSERT_NE(viewer.instance(), nullptr) << reports.text();
  EXPECT_EQ(viewer.priority(), fv::FlashViewer::kDefaultPriority);
  EXPECT_EQ(cache->viewers().count(), 1u);
  EXPECT_FALSE(viewer.doNotTick());
  EXPECT_FALSE(viewer.doNotDraw());
  swf::MovieInstance& instance = *viewer.instance();
  EXPECT_TRUE(instance.isPlaying());
  // Playing without leaving frame 0 is what a looped range from 0 to 0 gives: each step moves to
  // frame 1, passes the end and returns to the start. Five long ticks would show any other range
  // moving.
  for (int i = 0; i < 5; ++i) {
    cache->updateViewers(1.0f);
    EXPECT_EQ(instance.getCurrentFrame(), 0);
    EXPECT_TRUE(instance.isPlaying());
  }
  // Taken now because the next setMovie replaces the instance and leaves the reference above
  // dangling. The record stays with the cache, so its count can still be read after the viewer
  // lets go.
  swf::FlashInstanceCreationData* record = instance.record();
  EXPECT_EQ(record->liveInstances, 1u);
  viewer.setMovie("clip");
  EXPECT_EQ(record->liveInstances, 1u) << "the first instance went";
  viewer.release();
  EXPECT_EQ(record->liveInstances, 0u);
  EXPECT_EQ(viewer.instance(), nullptr);
  EXPECT_TRUE(cache->viewers().empty());
}

}  // namespace
