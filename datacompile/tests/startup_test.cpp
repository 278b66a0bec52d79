/*
 * Runs startup against a temporary folder and checks the started flag, the sorted table and the
 * heading of the dump.
 */
#include "datacompile/startup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "datacompile/rtti/rtti_table.h"

namespace {

TEST(StartupTest, DumpsTheSortedTypeTableIntoTheFolderAndMarksTheStart) {
  // The process id keeps test processes running at the same time out of each other's folder.
  std::filesystem::path folder = std::filesystem::temp_directory_path() / ("veltest-startup-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  ASSERT_GE(datacompile::rttiTable().count(), 2u);
  // The last component of this path becomes the start of the dump's file name.
  datacompile::startup(folder.c_str(), "/opt/game/brakkon2");
  EXPECT_TRUE(datacompile::isStarted());
  EXPECT_TRUE(datacompile::rttiTable().sorted());
  std::ifstream dump(folder / "brakkon2.typesTable.txt");
  std::string first;
  EXPECT_TRUE(std::getline(dump, first));
  EXPECT_EQ(first, "Table of types by rttiDef");
  datacompile::shutdown();
  std::filesystem::remove_all(folder);
}

}  // namespace
