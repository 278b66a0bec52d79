/*
 * Runs the data-file loader on files that are mostly built by the writer and served from memory by
 * the fixture's driver. A typical test puts files under their names, loads one, then looks block
 * names up in the pointer table and compares the bytes, the loader's state or the reported text.
 * start() begins a load and loadSync() carries it to done or failed; a test that must stop in
 * between calls the driver's pump() and the loader's update() itself. Blocks made by putRaw hold
 * "bytes of " and their own name, which is how a test tells them apart.
 */
#include "datamng/async_file_loader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "datamng/allocator_map.h"
#include "datamng/do_nothing_pool.h"
#include "datamng/ext_pointer_entry.h"
#include "datamng/ext_pointer_table.h"
#include "datamng/provider_block.h"
#include "datacompile/type/compiled_type.h"
#include "fs/tests/temp_dir.h"
#include "loader_fixture.h"

namespace dftest {

// An image type with the kinds of member a load has to get right: a string pointer, an untyped
// handle, a plain number and a typed handle.
struct Mesh {
  static constexpr const char* kRttiName = "dftest::Mesh";
  template <typename F>
  static void fields(F& f) {
    // A member added to Mesh has to be listed here as well, or the visitor never sees it.
    f(&Mesh::label, &Mesh::texture, &Mesh::vertexCount, &Mesh::normals);
  }
  const char* label = nullptr;
  datamng::ExtPointerData texture;
  std::uint32_t vertexCount = 0;
  datamng::ExtPtr<char> normals;
};

}  // namespace dftest

DATACOMPILE_REGISTER(dftest::Mesh);

namespace {

using datafiletest::referring;
using datamng::AsyncFileLoader;
using datamng::ExtPointerData;
using datamng::ExtPointerTable;
using tools::datafile::Block;
using tools::datafile::DataFileWriter;

class DataFileLoaderTest : public datafiletest::LoaderTest {};

TEST_F(DataFileLoaderTest, BlocksRegisterUnderTheirNames) {
  putRaw("pack.dat", {"a.txt", "sub\\b.txt", "pack.dat"});
  AsyncFileLoader loader("pack.dat", true, true);
  loader.loadSync();
  ASSERT_EQ(loader.state(), AsyncFileLoader::kDone) << reports.text();
  // Lookup ignores case and the direction of slashes, so these names find the blocks stored as
  // a.txt and sub\b.txt.
  EXPECT_EQ(text(ExtPointerData("A.TXT")), "bytes of a.txt");
  EXPECT_EQ(text(ExtPointerData("sub/b.txt")), "bytes of sub\\b.txt");
  void* data = nullptr;
  // root starts at 1, so the 0 expected below can only have come from the call.
  std::uint32_t size = 0, root = 1;
  // The own block is the one that bears the file's name. Its text has 17 characters, which an
  // alignment of 16 brings to 32.
  ASSERT_TRUE(loader.getOwnBlock(&data, &size, &root));
  EXPECT_EQ(std::string(static_cast<char*>(data)), "bytes of pack.dat");
  EXPECT_EQ(size, 32u);  // rounded up to the alignment
  EXPECT_EQ(root, 0u);
}

TEST_F(DataFileLoaderTest, AFileWhoseBlocksAreLoadedIsDoneWithoutReads) {
  putRaw("pack.dat", {"a", "b"});
  int a = 1, b = 2;
  // The two blocks are locals of the test, so they are registered with the do-nothing pool and not
  // with one that owns heap memory.
  mem::PoolRef none(datamng::getDoNothingPool());
  ASSERT_TRUE(ExtPointerTable::registerStatic("a", &a, 4, none));
  ASSERT_TRUE(ExtPointerTable::registerStatic("b", &b, 4, none));
  ExtPointerData keepA("a"), keepB("b");
  AsyncFileLoader loader("pack.dat", true, true);
  // start() is enough here. The marker and the header give the names of the blocks, and as both
  // are resolved already no block data is read.
  loader.start();
  EXPECT_EQ(loader.state(), AsyncFileLoader::kDone);
  ASSERT_EQ(driver->reads.size(), 2u);  // the marker and the header
  EXPECT_EQ(driver->reads[0].first, 0u);
  EXPECT_EQ(driver->reads[1].first, 8u);
  // The pointer registered before the load is still the one in the table.
  EXPECT_EQ(keepA.get(), &a);
}

TEST_F(DataFileLoaderTest, ATextureFileRenamesItsSecondBlock) {
  putRaw("car.tex", {"maps\\a.dds", "x\\b.dds"});
  AsyncFileLoader loader("car.tex", true, true);
  loader.loadSync();
  ASSERT_EQ(loader.state(), AsyncFileLoader::kDone) << reports.text();
  // The second block takes its stem from the file and keeps its own folder and extension, so
  // x\b.dds in car.tex becomes x\car.dds. The first block keeps its name.
  EXPECT_TRUE(table().isResolved("x\\car.dds"));
  EXPECT_EQ(text(ExtPointerData("x/car.dds")), "bytes of x\\b.dds");
  EXPECT_FALSE(table().isResolved("x\\b.dds"));
  EXPECT_TRUE(table().isResolved("maps/a.dds"));
}

TEST_F(DataFileLoaderTest, ASingleBlockOfAnotherNameMakesTheFileAnAlias) {
  putRaw("level.pkg", {"level"});
  // This handle is made before the load and has to follow the alias that the load sets up.
  ExtPointerData pkg("level.pkg");
  AsyncFileLoader loader("level.pkg", true, true);
  loader.loadSync();
  ASSERT_EQ(loader.state(), AsyncFileLoader::kDone) << reports.text();
  ExtPointerData level("level");
  ASSERT_NE(level.get(), nullptr);
  EXPECT_EQ(pkg.get(), level.get());
}

TEST_F(DataFileLoaderTest, TwoSlotsNamingOneFileLoadItOnce) {
  DataFileWriter scene;
  // The writer compares names exactly and stores both spellings, so it is up to the loading side
  // to see them as one file.
  scene.add(referring("scene.dat", {"tex.dat", "TEX.dat"}));
  put("scene.dat", scene);
  putRaw("tex.dat", {"tex.dat"});
  ExtPointerData handle = datamng::loadNameSync("scene.dat");
  ASSERT_TRUE(handle.isResolved()) << reports.text();
  EXPECT_EQ(opened(), (std::vector<std::string>{"scene.dat", "tex.dat"}));
  auto* slots = static_cast<ExtPointerData*>(handle.get());
  EXPECT_EQ(text(slots[0]), "bytes of tex.dat");
  // Both slots share one table entry, which is why the file is opened only once.
  EXPECT_EQ(slots[0].entry(), slots[1].entry());
}

TEST_F(DataFileLoaderTest, AFileThatNamesItselfFinishes) {
  DataFileWriter self;
  // The slot can only be bound once self.dat is registered, so a loader that waited for its
  // references before registering the block would never finish.
  self.add(referring("self.dat", {"self.dat"}));
  put("self.dat", self);
  ExtPointerData handle = datamng::loadNameSync("self.dat");
  ASSERT_TRUE(handle.isResolved()) << reports.text();
  auto* slots = static_cast<ExtPointerData*>(handle.get());
  EXPECT_EQ(slots[0].get(), handle.get());
  EXPECT_EQ(opened(), (std::vector<std::string>{"self.dat"}));
}

TEST_F(DataFileLoaderTest, ReferencesLoadDepthFirst) {
  DataFileWriter a, b;
  a.add(referring("a", {"b", "c"}));
  b.add(referring("b", {"d"}));
  put("a", a);
  put("b", b);
  putRaw("c", {"c"});
  putRaw("d", {"d"});
  ExtPointerData handle = datamng::loadNameSync("a");
  ASSERT_TRUE(handle.isResolved()) << reports.text();
  // The reference d, which b needs, is opened before c, the second reference of a.
  EXPECT_EQ(opened(), (std::vector<std::string>{"a", "b", "d", "c"}));
  EXPECT_TRUE(table().isResolved("d"));
}

TEST_F(DataFileLoaderTest, AMissingReferenceFailsTheLoad) {
  DataFileWriter a;
  a.add(referring("a", {"gone"}));
  put("a", a);
  AsyncFileLoader loader("a", true, true);
  loader.loadSync();
  EXPECT_EQ(loader.state(), AsyncFileLoader::kFailed);
  // Two reports are expected: one names the missing file, the other tells that the load which
  // needed it failed for that reason.
  EXPECT_NE(reports.text().find("data file \"gone\": the file is missing"), std::string::npos) << reports.text();
  EXPECT_NE(reports.text().find("a reference could not be loaded"), std::string::npos) << reports.text();
}

TEST_F(DataFileLoaderTest, ImagesAreRelocatedAndTheirHandlesBound) {
  dftest::Mesh mesh;
  mesh.label = "rock";
  mesh.vertexCount = 3;
  DataFileWriter w;
  // Both handles are empty in mesh. addImage looks up where each one lies in the image and records
  // a reference at that offset, and the load later binds the name there.
  ASSERT_TRUE(w.addImage("rock.mesh", &mesh, {{&mesh.texture, "rock.tex"}, {&mesh.normals, "rock.nrm"}})) << w.error();
  put("rock.mesh", w);
  putRaw("rock.tex", {"rock.tex"});
  putRaw("rock.nrm", {"rock.nrm"});
  {
    // This handle keeps the image loaded. It sits in its own scope so that the checks after the
    // brace see the table once the image is gone.
    ExtPointerData handle = datamng::loadNameSync("rock.mesh");
    auto* loaded = static_cast<dftest::Mesh*>(handle.get());
    ASSERT_NE(loaded, nullptr) << reports.text();
    EXPECT_STREQ(loaded->label, "rock");
    EXPECT_EQ(loaded->vertexCount, 3u);
    EXPECT_EQ(text(loaded->texture), "bytes of rock.tex");
    EXPECT_STREQ(loaded->normals.get(), "bytes of rock.nrm");
    // The one reference is the texture slot inside the loaded mesh.
    EXPECT_EQ(table().find("rock.tex")->refCount(), 1u);
  }
  // Unloading the image released its handles, and with them what they named.
  EXPECT_EQ(table().find("rock.tex")->refCount(), 0u);
  EXPECT_FALSE(table().isResolved("rock.tex"));
  EXPECT_FALSE(table().isResolved("rock.mesh"));
}

TEST_F(DataFileLoaderTest, ARefusedImageFailsTheLoadAndStaysUnregistered) {
  Block b;
  b.name = "bad.mesh";
  b.tag = datamng::kImageTag;
  // The writer accepts these bytes because it checks only sizes and slots, so the refusal comes
  // from the loader when it treats the block as an image.
  b.data.assign(64, 0xEE);
  DataFileWriter broken;
  broken.add(b);
  put("bad.mesh", broken);
  AsyncFileLoader loader("bad.mesh", true, true);
  loader.loadSync();
  EXPECT_EQ(loader.state(), AsyncFileLoader::kFailed);
  EXPECT_FALSE(table().isResolved("bad.mesh"));
  EXPECT_NE(reports.text().find("its image was refused"), std::string::npos) << reports.text();
}

TEST_F(DataFileLoaderTest, AMissingOrEmptyFileFails) {
  driver->files["empty.dat"] = "";
  for (const char* name : {"nothing.dat", "empty.dat"}) {
    AsyncFileLoader loader(name, true, true);
    // Both names fail within start(), with no update() and no further reads.
    loader.start();
    EXPECT_EQ(loader.state(), AsyncFileLoader::kFailed) << name;
  }
  EXPECT_NE(reports.text().find("\"nothing.dat\": the file is missing"), std::string::npos) << reports.text();
  EXPECT_NE(reports.text().find("\"empty.dat\": the file is empty"), std::string::npos) << reports.text();
}

TEST_F(DataFileLoaderTest, AFailedReadFailsTheLoaderAndFreesItsBlocks) {
  putRaw("pack.dat", {"a", "b"});
  AsyncFileLoader loader("pack.dat", true, true);
  loader.start();
  // Set only after start(), so that the marker and the header can be read first and the failure
  // falls on a block, as the report for block 0 shows.
  driver->failReads = true;
  loader.loadSync();
  EXPECT_EQ(loader.state(), AsyncFileLoader::kFailed);
  EXPECT_FALSE(table().isResolved("a"));
  EXPECT_NE(reports.text().find("block 0: the read failed"), std::string::npos) << reports.text();
}

TEST_F(DataFileLoaderTest, APlainFileIsOneBlockOfItsName) {
  driver->files["scenes/menu.sbf"] = "SBF2 and its chunks";
  // The contents carry no marker, and the plain form takes them as they are: the whole file
  // becomes one block under the file's own path, without tag, root offset or slots.
  AsyncFileLoader loader("scenes/menu.sbf", true, true, nullptr, AsyncFileLoader::Form::kPlainFile);
  loader.loadSync();
  ASSERT_EQ(loader.state(), AsyncFileLoader::kDone) << reports.text();
  ExtPointerData sbf("scenes\\menu.sbf");
  EXPECT_EQ(text(sbf), "SBF2 and its chunks");
  datamng::ProviderBlock* block = sbf.entry()->resolveBlock();
  EXPECT_EQ(block->tag, 0u);
  EXPECT_EQ(block->rootOffset, 0u);
  EXPECT_EQ(block->slots.count(), 0u);
}

// Blocks of kind 7 go to a pool of their own.
class KindSevenMap : public datamng::IAllocatorMap {
 public:
  // Kinds other than 7 get the pool that the default map would give them.
  mem::PoolRef getPool(std::uint32_t kind) override {
    return kind == 7 ? mem::PoolRef(pool) : datamng::DefaultAllocatorMap::instance().getPool(kind);
  }
  // keep is initialised from pool, so pool must be declared first. It holds a reference for the
  // life of the map, which lets a test read live after the loader has let its block go.
  datamngtest::CountingPool* pool = new datamngtest::CountingPool;
  mem::PoolRef keep{pool};
};

TEST_F(DataFileLoaderTest, TheAllocatorMapChoosesThePoolOfEachKind) {
  DataFileWriter w;
  w.addRaw("seven", "in its own pool", 7);
  w.addRaw("other", "in the default pool", 0);
  put("kinds.dat", w);
  // The loader gets only a pointer to the map, so the map is declared outside the loader's scope
  // and outlives it.
  KindSevenMap map;
  {
    AsyncFileLoader loader("kinds.dat", true, true, &map);
    loader.loadSync();
    ASSERT_EQ(loader.state(), AsyncFileLoader::kDone) << reports.text();
    // Only the block of kind 7 is counted. It goes with the loader, so the count is back to 0
    // after the brace.
    EXPECT_EQ(map.pool->live, 1);
  }
  EXPECT_EQ(map.pool->live, 0);
}

// Runs the same fixture with reads that complete before start() returns, so that the completions
// are all waiting when update() is first called.
class ServedInWakeTest : public datafiletest::LoaderTest {
 protected:
  bool serveInWake() const override { return true; }
};

TEST_F(ServedInWakeTest, TwentyReadsCompletedBeforeTheFirstUpdateAllRegister) {
  std::vector<std::string> names;
  for (int i = 0; i < 20; ++i) names.push_back("block" + std::to_string(i));
  putRaw("many.dat", names);
  AsyncFileLoader loader("many.dat", true, false);
  loader.start();
  // The 22 are the marker, the header and the 20 blocks.
  EXPECT_EQ(driver->reads.size(), 22u);  // every block read inside start
  EXPECT_EQ(loader.state(), AsyncFileLoader::kReading);
  // A single update has to take in all 20 completions; one that stopped after a smaller batch
  // would leave the loader in kReading.
  loader.update();
  EXPECT_EQ(loader.state(), AsyncFileLoader::kDone) << reports.text();
  for (const std::string& n : names) EXPECT_EQ(text(ExtPointerData(n.c_str())), "bytes of " + n);
}

TEST_F(DataFileLoaderTest, ASwappedMarkerSwapsTheLengthAndTheSlots) {
  DataFileWriter w;
  w.add(referring("swapped.dat", {"x"}));
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(w.write(&bytes));
  putRaw("x", {"x"});
  // The marker and the length reversed, and the slot's 8 bytes.
  std::reverse(bytes.begin(), bytes.begin() + 4);
  std::reverse(bytes.begin() + 4, bytes.begin() + 8);
  // The block's 16 bytes are a multiple of the writer's data alignment of 4, so no padding follows
  // them and they end the file.
  std::size_t slot = bytes.size() - 16;  // the block's data: one slot, then 8 bytes
  std::reverse(bytes.begin() + slot, bytes.begin() + slot + 8);
  driver->files["swapped.dat"] = std::string(bytes.begin(), bytes.end());
  ExtPointerData handle = datamng::loadNameSync("swapped.dat");
  ASSERT_TRUE(handle.isResolved()) << reports.text();
  EXPECT_EQ(text(static_cast<ExtPointerData*>(handle.get())[0]), "bytes of x");
}

TEST_F(DataFileLoaderTest, DatapackPacksFilesAsNamedBlocks) {
  TempDir dir;
  dir.write("a.txt", "alpha");
  dir.write("b.bin", "beta");
  dir.write("empty", "");
  const std::string tool = DATAPACK;
  // The part before the equals sign names the first block. The second input has no name of its own
  // and is stored under its path as given.
  std::string command = tool + " --kind 3 " + (dir / "out.dat") + " textures/a.txt=" + (dir / "a.txt") + " " +
                        (dir / "b.bin") + " 2>/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  // The packed bytes are served under another file name, which does not matter to the lookups
  // because block names come from the header.
  driver->files["pack.dat"] = dir.read("out.dat");
  AsyncFileLoader loader("pack.dat", true, true);
  loader.loadSync();
  ASSERT_EQ(loader.state(), AsyncFileLoader::kDone) << reports.text();
  EXPECT_EQ(text(ExtPointerData("Textures\\A.txt")), "alpha");
  EXPECT_EQ(text(ExtPointerData((dir / "b.bin").c_str())), "beta");
  // In order, these commands have no input, an alignment that is not a power of two, an empty
  // input, a missing input, and a folder as the output. Each has to exit with an error, and x.dat
  // must not be left in the folder.
  for (const std::string& bad : {tool + " " + (dir / "x.dat"), tool + " --align 3 x.dat a", tool + " " +
                                     (dir / "x.dat") + " " + (dir / "empty"), tool + " " + (dir / "x.dat") + " " + (dir / "none"), tool + " " + dir.path() + " " + (dir / "a.txt")})
    EXPECT_NE(std::system((bad + " 2>/dev/null").c_str()), 0) << bad;
  EXPECT_FALSE(dir.exists("x.dat"));
}

TEST_F(DataFileLoaderTest, ReplacementsAndAliasesLoadAtOnceWhenAsked) {
  putRaw("generated.tex", {"generated.tex"});
  putRaw("other.tex", {"other.tex"});
  ExtPointerData car("car.tex");
  // The last argument asks for the load at once, so the handle made above has its bytes without
  // the test running a loader.
  table().setReplacement("car.tex", "generated.tex", true);
  EXPECT_EQ(text(car), "bytes of generated.tex");
  // The later alias takes over from the replacement for the same handle.
  table().setAlias("car.tex", "other.tex", true);
  EXPECT_EQ(text(car), "bytes of other.tex");
  EXPECT_EQ(opened(), (std::vector<std::string>{"generated.tex", "other.tex"}));
}

TEST_F(DataFileLoaderTest, ReferencesNestedTooDeepFailTheLoad) {
  // If the limit is the 64 of the expected message, this makes f0 to f65. Each names the next and
  // f65 names f66, which is never put, yet the report looked for is the one about depth.
  const int files = datamng::AsyncFileLoader::kMaxNesting + 2;
  for (int i = 0; i < files; ++i) {
    DataFileWriter w;
    std::string name = "f" + std::to_string(i);
    w.add(referring(name, {"f" + std::to_string(i + 1)}));
    put(name, w);
  }
  AsyncFileLoader loader("f0", true, true);
  loader.loadSync();
  EXPECT_EQ(loader.state(), AsyncFileLoader::kFailed);
  EXPECT_NE(reports.text().find("more than 64 deep"), std::string::npos) << reports.text();
}

TEST_F(DataFileLoaderTest, ABlockReplacedWhileItsReferencesLoadIsLeftAlone) {
  DataFileWriter a;
  a.add(referring("a", {"b"}));
  put("a", a);
  putRaw("b", {"b"});
  AsyncFileLoader loader("a", true, true);
  loader.start();
  // Steps the load by hand to stop between reading and resolving, a point loadSync() would run
  // past. The bound of 100 makes a stuck loader fail the assertion below instead of hanging the
  // test.
  for (int i = 0; i < 100 && loader.state() == AsyncFileLoader::kReading; ++i) {
    driver->pump();
    loader.update();
  }
  ASSERT_EQ(loader.state(), AsyncFileLoader::kResolving);
  int mine = 5;
  ExtPointerData keep("a");
  // Another block takes the name while the loader is still waiting for b.
  ASSERT_TRUE(ExtPointerTable::registerStatic("a", &mine, 4, mem::PoolRef(datamng::getDoNothingPool())));
  loader.loadSync();
  EXPECT_EQ(loader.state(), AsyncFileLoader::kDone);
  // The loader has to notice the change: mine has 4 bytes, too few for an 8-byte slot, so binding
  // the reference there would write past it.
  EXPECT_EQ(keep.get(), &mine);
  EXPECT_FALSE(table().isResolved("b"));
}

}  // namespace
