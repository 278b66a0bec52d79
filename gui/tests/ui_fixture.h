#pragma once

#include <gtest/gtest.h>

#include <string>

#include "fs/tests/temp_dir.h"
#include "gui/widget/widget_proto.h"

namespace guitest {

// The UI files beside the tests, copied into one temporary folder for the
// process: "UI_Root" names it (the reader keeps the first value it sees) and
// every test mounts it as the file system's only host drive.
class UiFilesTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  static const TempDir& root();
  static std::string pathOf(const std::string& name) { return root() / name; }
  // Sets the file's write time to seconds past a fixed moment.
  static void stamp(const std::string& name, long seconds);
};

// The prototype tree as text: names, classes, free-form properties and
// connections, so that two trees compare as wholes.
std::string describe(const widget::gui::WidgetProto& proto);

}  // namespace guitest
