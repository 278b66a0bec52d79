#pragma once

#include <gtest/gtest.h>

#include "fs/drives/system.h"
#include "fs/tests/message_capture.h"
#include "fs/tests/temp_dir.h"

// A file system over one temporary folder, and an output for the messages.
class MountedFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::System::Create(false));
    const char* roots[] = {root.path().c_str()};
    fs::System::MountDrives(roots);
  }
  void TearDown() override { fs::System::Destroy(); }

  TempDir root;
  MessageCapture out;
};
