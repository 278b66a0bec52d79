#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "datamng/data_management.h"
#include "datamng/tests/datamng_fixture.h"
#include "fs/tests/fake_driver.h"
#include "gui/swf/charaster.h"
#include "gui/swf/movie_check.h"
#include "gui/swf/movie_instance.h"

namespace swftest {

// A movie that moviec compiled at build time, served as "dswf/NAME.dswf" by
// a driver at the root of the tree and loaded through the data-file loader.
class LoadedMovieTest : public datamngtest::DatamngTest {
 protected:
  void SetUp() override {
    DatamngTest::SetUp();
    cstl::RefPtr<FakeDriver> d(new FakeDriver("movies", nullptr, 8, false));
    ASSERT_TRUE(fs::async::MountTable::get()->mount(d, "/"));
    driver_ = d.get();
  }
  void TearDown() override {
    handles_.clear();
    DatamngTest::TearDown();
  }

  swf::FlashInstanceCreationData* load(const std::string& name) {
    std::ifstream in(std::string(SWF_TEST_MOVIE_DIR) + "/" + name + ".dswf", std::ios::binary);
    EXPECT_TRUE(in) << name << " was compiled";
    driver_->files["dswf/" + name + ".dswf"] = std::string(std::istreambuf_iterator<char>(in), {});
    handles_.push_back(datamng::loadNameSync(("dswf/" + name + ".dswf").c_str()));
    swf::FlashInstanceCreationData* root = swf::loadedMovie(handles_.back());
    EXPECT_NE(root, nullptr) << reports.text();
    return root;
  }

  FakeDriver* driver_ = nullptr;
  // Kept loaded while the test's instances live.
  std::vector<datamng::ExtPointerData> handles_;
};

// The playback movie with one instance made from it.
class PlaybackTest : public LoadedMovieTest {
 protected:
  void SetUp() override {
    LoadedMovieTest::SetUp();
    record = load("playback");
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(instance.init(record));
  }
  void TearDown() override {
    instance.release();
    LoadedMovieTest::TearDown();
  }

  swf::MovieInstanceNode& node(const char* path) {
    swf::MovieInstanceNode* n = instance.findNode(path);
    EXPECT_NE(n, nullptr) << path;
    return *n;
  }

  swf::FlashInstanceCreationData* record = nullptr;
  swf::MovieInstance instance;
};

}  // namespace swftest
