/*
 * Drives the fast scene loader through scene sets written to a temporary folder and checks the
 * handler calls, return codes and file states that result. The first tests cover loading by
 * dependency, strict and lenient failures and unloading of the whole scene. Those built on
 * FileCommandTest start from a resident scene of four files and send commands for single files,
 * whose states then change as ProcessYield steps the handle. Section indices start at 1 for the
 * first addSection, as 0 is the root, and file 0 is the primary file. A step result of 1 or 2
 * means that work remains, 0 that it has settled.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/vel/command_line.h"
#include "datamng/ext_pointer_table.h"
#include "scene/loader_class.h"
#include "scene/sbf_loader_fast_imp.h"
#include "scene_fixture.h"

namespace {

using scenetest::section;
using scenetest::SceneTest;
using sbf2::SBF_LOADER_FAST;
using tools::scene::SceneWriter;
using Imp = sbf2::_SBF_LOADER_FAST_IMP;
using Calls = std::vector<std::string>;

TEST_F(SceneTest, ASceneInThePrimaryFileLoadsWithOneRead) {
  SceneWriter w;
  // Section 3 sits in this file with no load flags and nothing depends on it, so the file stays
  // unread though it exists on disk.
  std::uint8_t other = w.addFile("never.dat");
  std::uint16_t a = w.addSection(section("Mesh", 0));
  std::uint16_t b = w.addSection(section("texture", 0, {a}));
  w.addSection(section("Mesh", other));
  w.setRootDependencies({b});
  write(w, "scenes/menu/menu.sbf");
  ASSERT_EQ(load("scenes/menu/menu.sbf"), 0) << reports.text();
  EXPECT_EQ(calls, (Calls{"import Mesh 1", "import Texture 2", "after Mesh 1", "after Texture 2"}));
  EXPECT_EQ(handle->loaderState(), Imp::kResident);
  EXPECT_EQ(fileState(0), Imp::kFileLoaded);
  EXPECT_EQ(fileState(1), Imp::kFileUnloaded);  // never read
  EXPECT_EQ(handle->IsLoaderIdle(), 0);
  EXPECT_EQ(handle->IsPrimarySBFLoad(), 0);
  EXPECT_TRUE(handle->isParseQueueEmpty());
  void* data = nullptr;
  std::uint32_t size = 0;
  ASSERT_TRUE(handle->resolveReference(handle->referenceOfSection(a), &data, &size, 0));
  EXPECT_EQ(std::string(static_cast<char*>(data), size), "bytes");
  EXPECT_EQ(data, mesh->lastData);
  // Section 3 was never loaded, and an offset of 8 falls inside a 16-byte table entry, so neither
  // reference resolves.
  EXPECT_FALSE(handle->resolveReference(handle->referenceOfSection(3), &data, &size, 0));
  EXPECT_FALSE(handle->resolveReference(handle->referenceOfSection(a) + 8, &data, &size, 0));
}

TEST_F(SceneTest, DependenciesComeFirstAcrossFiles) {
  SceneWriter w;
  std::uint8_t f1 = w.addFile("one.dat"), f2 = w.addFile("sub/two.dat");
  std::uint16_t c = w.addSection(section("Texture", f2));
  // 0x7FFF names no section, and the load still succeeds: it is neither waited for nor an error.
  // The real chain runs from section 3 to 2 to 1, through files 0, 1 and 2, so the imports come
  // out as 1, 2, 3.
  std::uint16_t b = w.addSection(section("Mesh", f1, {c, 0x7FFF}));
  std::uint16_t a = w.addSection(section("Mesh", 0, {b}));
  w.setRootDependencies({a});
  write(w, "lv/lv.sbf");
  ASSERT_EQ(load("lv/lv.sbf"), 0) << reports.text();
  // With one section per file, each file finishes before the section that needs it is imported,
  // hence the alternating calls. Where two sections share a file, as in the test above, both
  // imports come before the first "after".
  EXPECT_EQ(calls, (Calls{"import Texture 1", "after Texture 1", "import Mesh 2", "after Mesh 2", "import Mesh 3",
                          "after Mesh 3"}));
  for (std::uint8_t j = 0; j < 3; ++j) EXPECT_EQ(fileState(j), Imp::kFileLoaded) << int(j);
  EXPECT_EQ(handle->FindFileName("SUB/TWO.DAT"), 2);
  EXPECT_EQ(handle->FindFileName(""), 0);
  EXPECT_EQ(handle->FindFileName("three.dat"), 255);
}

TEST_F(SceneTest, SectionsWithLoadFlagsThreeComeWithTheirFile) {
  SceneWriter w;
  std::uint8_t f1 = w.addFile("one.dat");
  // Nothing depends on this section; flags 3 alone get it imported, because its file is read.
  // Section 3 below comes in the same way once section 2 has brought in file 1, while section 4
  // with flags 0 stays out.
  w.addSection(section("Mesh", 0, {}, 3));
  std::uint16_t t = w.addSection(section("Texture", f1));
  w.addSection(section("Mesh", f1, {}, 3));
  w.addSection(section("Mesh", f1));  // not requested
  w.setRootDependencies({t});
  write(w, "flags.sbf");
  ASSERT_EQ(load("flags.sbf"), 0) << reports.text();
  EXPECT_EQ(calls, (Calls{"import Mesh 1", "after Mesh 1", "import Texture 2", "import Mesh 3", "after Texture 2",
                          "after Mesh 3"}));
}

TEST_F(SceneTest, AMissingHandlerFailsAStrictLoadAndOnlyItsSectionsWhenLenient) {
  SceneWriter w;
  std::uint16_t water = w.addSection(section("Water", 0));
  std::uint16_t onWater = w.addSection(section("Mesh", 0, {water}));
  std::uint16_t alone = w.addSection(section("Texture", 0));
  // In the lenient load the failure spreads along dependencies: section 1 has no handler, so
  // section 2, which needs it, fails too, while section 3 is independent and loads.
  w.setRootDependencies({onWater, alone});
  write(w, "water.sbf");
  EXPECT_EQ(load("water.sbf", true), sbf2::SBF_RC_FAIL);
  EXPECT_EQ(handle->IsLoaderIdle(), sbf2::SBF_RC_FAIL);
  EXPECT_EQ(handle->IsPrimarySBFLoad(), sbf2::SBF_RC_FAIL);
  EXPECT_NE(reports.text().find("no import handler for section 1 of type \"Water\""), std::string::npos);
  // Cleared before the reset, so a release caused by destroying the failed handle would show up in
  // the list compared below.
  calls.clear();
  handle.reset();
  EXPECT_EQ(load("water.sbf", false), 0) << reports.text();
  EXPECT_EQ(calls, (Calls{"import Texture 3", "after Texture 3"}));
  EXPECT_FALSE(handle->isReferenceLoaded(handle->referenceOfSection(onWater)));
}

TEST_F(SceneTest, AHandlerThatRefusesFailsTheLoad) {
  SceneWriter w;
  w.setRootDependencies({w.addSection(section("Mesh", 0))});
  write(w, "refused.sbf");
  mesh->accept = false;
  EXPECT_EQ(load("refused.sbf"), sbf2::SBF_RC_FAIL);
}

TEST_F(SceneTest, AWaitOnlyDependencyNeverRequestedFailsAtOnce) {
  SceneWriter w;
  std::uint16_t never = w.addSection(section("Texture", 0));
  // The kWaitOnly bit is combined with the section index in one 16-bit entry. Section 2 then waits
  // for section 1 without requesting it, and since nothing else requests it, it can never arrive.
  std::uint16_t waits = w.addSection(section("Mesh", 0, {static_cast<std::uint16_t>(never | SceneWriter::kWaitOnly)}));
  w.setRootDependencies({waits});
  write(w, "wait.sbf");
  handle = std::make_unique<SBF_LOADER_FAST>(0, 0);
  ASSERT_EQ(handle->LoadPrimarySBF("wait.sbf"), 1);
  // Reading, header, tables, then the loading step that finds nothing can move.
  std::int32_t r = 1;
  // Steps are counted here instead of calling run, because run would accept a failure that came
  // after as many as 200 steps.
  int steps = 0;
  while ((r == 1 || r == 2) && steps < 10) r = handle->ProcessYield(100000), ++steps;
  EXPECT_EQ(r, sbf2::SBF_RC_FAIL);
  EXPECT_LE(steps, 5);
  EXPECT_TRUE(calls.empty());
  // Lenient, the waiting section fails and the scene becomes resident.
  handle.reset();
  EXPECT_EQ(load("wait.sbf", false), 0);
  EXPECT_TRUE(calls.empty());
}

TEST_F(SceneTest, ANameAlreadyLoadedFails) {
  SceneWriter w;
  w.setRootDependencies({w.addSection(section("Mesh", 0))});
  write(w, "twice.sbf");
  ASSERT_EQ(load("twice.sbf"), 0);
  SBF_LOADER_FAST second(0, 0);
  ASSERT_EQ(second.LoadPrimarySBF("twice.sbf"), 1);
  EXPECT_EQ(run(second), sbf2::SBF_RC_FAIL);
  EXPECT_NE(reports.text().find("\"twice.sbf\" is loaded already"), std::string::npos) << reports.text();
}

TEST_F(SceneTest, AMissingPrimaryFileFails) {
  // load expects LoadPrimarySBF to return 1 here too, so the missing file shows up as a failed
  // step and not as a refused request.
  EXPECT_EQ(load("nothing.sbf"), sbf2::SBF_RC_FAIL);
  EXPECT_EQ(handle->IsLoaderIdle(), sbf2::SBF_RC_FAIL);
}

TEST_F(SceneTest, UnloadingTheSceneReleasesInReverseAndLeavesNoLoader) {
  SceneWriter w;
  std::uint8_t f1 = w.addFile("one.dat");
  std::uint16_t a = w.addSection(section("Mesh", 0));
  std::uint16_t b = w.addSection(section("Texture", f1, {a}));
  w.setRootDependencies({b});
  write(w, "un.sbf");
  ASSERT_EQ(load("un.sbf"), 0);
  calls.clear();
  // The result 1 and the idle check below say that work remains; after one step the sections are
  // released, the dependent one first, and loader() is null.
  EXPECT_EQ(handle->UnloadPrimarySBF(), 1);
  EXPECT_EQ(handle->IsLoaderIdle(), 1);
  EXPECT_EQ(handle->ProcessYield(150), 0);
  EXPECT_EQ(calls, (Calls{"release Texture 2", "release Mesh 1"}));
  EXPECT_EQ(handle->loader(), nullptr);
  EXPECT_EQ(handle->ProcessYield(150), 0);
  EXPECT_EQ(handle->IsLoaderIdle(), 0);
  EXPECT_EQ(handle->UnloadPrimarySBF(), sbf2::SBF_RC_FAIL);
  EXPECT_FALSE(datamng::ExtPointerTable::get()->isResolved("un.sbf"));
}

TEST_F(SceneTest, DestroyingTheHandleReleasesInReverse) {
  SceneWriter w;
  std::uint16_t a = w.addSection(section("Mesh", 0));
  std::uint16_t b = w.addSection(section("Texture", 0, {a}));
  std::uint16_t c = w.addSection(section("Mesh", 0, {b}));
  w.setRootDependencies({c});
  write(w, "gone.sbf");
  ASSERT_EQ(load("gone.sbf"), 0);
  calls.clear();
  handle.reset();
  EXPECT_EQ(calls, (Calls{"release Mesh 3", "release Texture 2", "release Mesh 1"}));
  EXPECT_FALSE(datamng::ExtPointerTable::get()->isResolved("gone.sbf"));
}

class FileCommandTest : public SceneTest {
 protected:
  // file 1 holds file 2 (hold count 1); file 3 alone. Each has one section.
  void SetUp() override {
    SceneTest::SetUp();
    SceneWriter w;
    w.addFile("one.dat", 0, {2});
    w.addFile("two.dat", 1);
    w.addFile("three.dat");
    std::uint16_t s1 = w.addSection(section("Mesh", 1));
    std::uint16_t s2 = w.addSection(section("Texture", 2));
    // Not a root dependency, so file 3 is still unloaded when a test starts; flags 3 have the
    // section imported when a command loads the file.
    w.addSection(section("Mesh", 3, {}, 3));
    w.setRootDependencies({s1, s2});
    write(w, "cmd/cmd.sbf");
    ASSERT_EQ(load("cmd/cmd.sbf"), 0) << reports.text();
    calls.clear();
  }
};

TEST_F(FileCommandTest, LoadAndUnloadMoveAFileThroughItsStates) {
  EXPECT_EQ(fileState(3), Imp::kFileUnloaded);
  ASSERT_EQ(handle->LoadSBFFile(3), 1);
  EXPECT_EQ(handle->loaderState(), Imp::kLoading);
  EXPECT_EQ(run(*handle), 0);
  EXPECT_EQ(fileState(3), Imp::kFileLoaded);
  EXPECT_EQ(calls, (Calls{"import Mesh 3", "after Mesh 3"}));
  calls.clear();
  // An unload takes separate steps: requested, then unloading with OnUnloadStart called, and
  // OnRelease not before a later step. That leaves room for the load below to bring the file back
  // before its section is released.
  ASSERT_EQ(handle->UnLoadSBFFile(3), 1);
  EXPECT_EQ(handle->ProcessYield(150), 2);  // the command: unload requested
  EXPECT_EQ(fileState(3), Imp::kFileUnloadRequested);
  EXPECT_EQ(handle->ProcessYield(150), 2);
  EXPECT_EQ(fileState(3), Imp::kFileUnloading);
  EXPECT_EQ(calls, (Calls{"unloading Mesh 3"}));
  // A load now brings it back to importing.
  ASSERT_EQ(handle->LoadSBFFile(3), 1);
  EXPECT_EQ(run(*handle), 0);
  EXPECT_EQ(fileState(3), Imp::kFileLoaded);
  calls.clear();
  ASSERT_EQ(handle->unloadFileAtOnce(3), 1);
  EXPECT_EQ(run(*handle), 0);
  EXPECT_EQ(fileState(3), Imp::kFileUnloaded);
  EXPECT_EQ(calls, (Calls{"unloading Mesh 3", "release Mesh 3"}));
}

TEST_F(FileCommandTest, CommandsForThePrimaryOrNoFileAreRefused) {
  for (std::uint8_t j : {0, 4, 255}) {
    EXPECT_EQ(handle->LoadSBFFile(j), sbf2::SBF_RC_FAIL) << int(j);
    EXPECT_EQ(handle->UnLoadSBFFile(j), sbf2::SBF_RC_FAIL) << int(j);
  }
  SBF_LOADER_FAST none(0, 0);
  EXPECT_EQ(none.LoadSBFFile(1), sbf2::SBF_RC_FAIL);
  EXPECT_EQ(none.GetFileCount(), 0u);
  EXPECT_EQ(none.FindFileName(""), 255);
}

TEST_F(FileCommandTest, TheQueueHolds199Commands) {
  // Cycling through files 1 to 3 repeats them many times, and the repeats still take up places:
  // replacing an earlier command happens when the queue is worked off, not when a command is
  // added.
  for (int i = 0; i < 199; ++i) ASSERT_EQ(handle->LoadSBFFile(static_cast<std::uint8_t>(1 + i % 3)), 1) << i;
  EXPECT_EQ(handle->LoadSBFFile(3), sbf2::SBF_RC_FAIL);
  handle->clearCommands();
  EXPECT_EQ(handle->LoadSBFFile(3), 1);
}

TEST_F(FileCommandTest, ASecondCommandForAFileReplacesTheFirst) {
  ASSERT_EQ(handle->UnLoadSBFFile(1), 1);
  ASSERT_EQ(handle->LoadSBFFile(1), 1);
  EXPECT_EQ(run(*handle), 0);
  EXPECT_EQ(fileState(1), Imp::kFileLoaded);
  // The empty log proves that the unload was dropped; had it run, "unloading Mesh 1" would be here
  // even though the file ends loaded.
  EXPECT_TRUE(calls.empty());
}

TEST_F(FileCommandTest, AFileWhoseHoldCountReachesZeroIsUnloaded) {
  // Unloading file 1 drops its hold on file 2, whose count goes from 1 to 0, and file 2 then
  // unloads without a command of its own. File 1 is released in full before file 2 starts.
  ASSERT_EQ(handle->UnLoadSBFFile(1), 1);
  EXPECT_EQ(run(*handle), 0);
  EXPECT_EQ(fileState(1), Imp::kFileUnloaded);
  EXPECT_EQ(fileState(2), Imp::kFileUnloaded);
  sbf2::FileInfo info{};
  ASSERT_TRUE(handle->GetFileInfo(2, &info));
  EXPECT_EQ(info.holdCount, 0);
  EXPECT_EQ(info.data, nullptr);
  EXPECT_EQ(calls, (Calls{"unloading Mesh 1", "release Mesh 1", "unloading Texture 2", "release Texture 2"}));
}

// Each row: the commands given (1 load, 2 unload, 3 at once) to file 3, then
// steps; the state that file 3 ends in.
TEST_F(FileCommandTest, CommandTable) {
  struct Row {
    std::vector<int> commands;
    int steps;
    std::uint8_t state;
  };
  const Row rows[] = {
      {{1}, 1, Imp::kFileQueued},             // 0 + load
      {{1}, 2, Imp::kFileReading},            // queued, then its read starts
      {{1, 2}, 1, Imp::kFileUnloaded},        // the unload replaces the load
      {{3}, 1, Imp::kFileUnloaded},           // nothing to unload
  };
  for (const Row& row : rows) {
    SetUp();
    for (int c : row.commands) {
      if (c == 1) handle->LoadSBFFile(3);
      if (c == 2) handle->UnLoadSBFFile(3);
      if (c == 3) handle->unloadFileAtOnce(3);
    }
    // A budget of 0 still lets a step take commands and move a file by one state, so a row can
    // stop between queued and reading.
    for (int i = 0; i < row.steps; ++i) handle->ProcessYield(0);
    EXPECT_EQ(fileState(3), row.state);
    TearDown();
  }
  SetUp();
}

TEST_F(FileCommandTest, AnUnloadDuringTheReadEndsWithTheFileUnloaded) {
  ASSERT_EQ(handle->LoadSBFFile(3), 1);
  handle->ProcessYield(0);  // queued
  handle->ProcessYield(0);  // its read starts
  ASSERT_EQ(fileState(3), Imp::kFileReading);
  ASSERT_EQ(handle->UnLoadSBFFile(3), 1);
  EXPECT_EQ(run(*handle), 0);
  EXPECT_EQ(fileState(3), Imp::kFileUnloaded);
  EXPECT_TRUE(handle->isParseQueueEmpty());
  EXPECT_TRUE(calls.empty());
}

// A receiver of the command walk that writes down whether it was asked.
class Receiver : public ornp::HDL_CMD_MANAGER {
 public:
  Receiver(std::uint32_t order, std::vector<std::string>* log) : HDL_CMD_MANAGER(order, ornp::getCmdManagerCollection()), log_(log) {}
  std::int32_t ExecuteCommand(const char* name, const vel::COMMAND_LINE&) override {
    log_->push_back("receiver " + std::to_string(orderKey()) + " " + name);
    return ornp::kCmdNotMine;
  }

 private:
  std::vector<std::string>* log_;
};

TEST_F(FileCommandTest, TheCommandWalkReachesTheLoaderOfTheFileAndTheReceivers) {
  SceneWriter w;
  w.addFile("other.dat");
  // With no root dependencies file 1 of this scene is not read, so the loader becomes resident
  // with other.dat unloaded.
  w.addSection(section("Mesh", 1, {}, 3));
  write(w, "second/second.sbf");
  SBF_LOADER_FAST second(0, 0);
  ASSERT_EQ(second.LoadPrimarySBF("second/second.sbf"), 1);
  ASSERT_EQ(run(second), 0);
  std::vector<std::string> heard;
  Receiver r600(600, &heard), r601(601, &heard);
  ornp::HDL_CMD_MANAGER_COLLECTION* commands = ornp::getCmdManagerCollection();
  // handle is the loader that has three.dat, so second stays resident, and a command that is done
  // does not get to the receivers.
  EXPECT_EQ(commands->Execute("LoadSBFFile three.dat"), ornp::kCmdDone);
  EXPECT_EQ(handle->loaderState(), Imp::kLoading);
  EXPECT_EQ(second.loaderState(), Imp::kResident);
  EXPECT_EQ(commands->Execute("unloadsbffile OTHER.DAT"), ornp::kCmdDone);
  EXPECT_EQ(second.loaderState(), Imp::kLoading);
  EXPECT_TRUE(heard.empty());
  EXPECT_EQ(commands->Execute("LoadSBFFile nobody.dat"), ornp::kCmdNotMine);
  // Without a file name the loaders pass the command on as well, so both receivers hear it, in
  // rising order.
  EXPECT_EQ(commands->Execute("LoadSBFFile"), ornp::kCmdNotMine);
  EXPECT_EQ(heard, (std::vector<std::string>{"receiver 600 LoadSBFFile", "receiver 601 LoadSBFFile",
                                             "receiver 600 LoadSBFFile", "receiver 601 LoadSBFFile"}));
  EXPECT_EQ(run(second), 0);
  EXPECT_EQ(run(*handle), 0);
  sbf2::FileInfo info{};
  ASSERT_TRUE(second.GetFileInfo(1, &info));
  EXPECT_EQ(info.state, Imp::kFileUnloaded);
  EXPECT_EQ(fileState(3), Imp::kFileLoaded);
}

}  // namespace

namespace {

TEST_F(FileCommandTest, TheLoaderClassFindsLoadersByFileName) {
  sbf2::LOADER_CLASS* loaders = sbf2::LOADER_CLASS::createInstance(1);
  ASSERT_NE(loaders, nullptr);
  std::uint8_t index = 99;
  EXPECT_EQ(loaders->FindLoader("cmd.sbf", &index, 3), nullptr);  // loaders do not join by themselves
  ASSERT_TRUE(loaders->addLoader(handle->loader()));
  EXPECT_FALSE(loaders->addLoader(handle->loader()));
  // FindLoader takes the name without its folder and ignores case, and the third argument selects
  // whether primary files or the other files are searched. isFileLoaded below takes the path with
  // the folder.
  EXPECT_EQ(loaders->FindLoader("CMD.SBF", &index, sbf2::LOADER_CLASS::kFindPrimary), handle.get());
  EXPECT_EQ(index, 0);
  EXPECT_EQ(loaders->FindLoader("cmd.sbf", &index, sbf2::LOADER_CLASS::kFindFiles), nullptr);
  EXPECT_EQ(loaders->FindLoader("two.dat", &index, sbf2::LOADER_CLASS::kFindFiles), handle.get());
  EXPECT_EQ(index, 2);
  EXPECT_TRUE(sbf2::LOADER_CLASS::isFileLoaded("cmd/one.dat"));
  EXPECT_FALSE(sbf2::LOADER_CLASS::isFileLoaded("cmd/three.dat"));
  // A destroyed loader leaves the table.
  handle.reset();
  EXPECT_EQ(loaders->loaderCount(), 0);
  EXPECT_EQ(loaders->FindLoader("cmd.sbf", &index, 3), nullptr);
  sbf2::LOADER_CLASS::destroyInstance();
}

}  // namespace
