// The remote-file-server driver against turboserve's server on 127.0.0.1.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "core/tests/log_capture.h"
#include "fs/async/file.h"
#include "fs/async/mount_table.h"
#include "fs/async/request.h"
#include "net/file_drivers/tests/served_tree.h"
#include "net/file_drivers/turbo_client_driver.h"
#include "tools/netfs/turbo_server.h"

namespace {

using namespace fs::async::networking;
using fs::async::Request;
using netfstest::pattern;

// Children in reverse order, so that the client must sort them itself.
void reverseChildren(DirectoryNode& node) {
  std::sort(node.children.begin(), node.children.end(),
            [](const DirectoryNode& a, const DirectoryNode& b) { return a.name > b.name; });
  for (DirectoryNode& child : node.children) reverseChildren(child);
}

// Each test gets a fresh tree of five files and a manifest of four: Data/unlisted is served but
// left out of the list. Contents come from pattern(), so a test can make the expected bytes again
// from size and seed instead of keeping copies.
struct TurboFixture : testing::Test {
  TurboFixture() : tree("turbo") {
    tree.write("Data/Scripts/main.lua", pattern(3000, 1));
    tree.write("Data/Scripts/Alpha.lua", pattern(10, 2));
    tree.write("Data/Scripts/zeta.lua", pattern(20, 3));
    tree.write("Data/readme.txt", pattern(777, 4));
    tree.write("Data/unlisted/secret.txt", "not vouched for");
    tree.writeManifest("Data/unlisted");
  }
  // The mount table lasts from before the test body until after it, so the drivers a body holds in
  // local variables are released before the table is destroyed.
  void SetUp() override { ASSERT_TRUE(fs::async::MountTable::create()); }
  void TearDown() override { fs::async::MountTable::destroy(); }

  // Scans the tree as it is at the call, so whatever a test wants in the server's directory has to
  // be written before. EXPECT is used because gtest's ASSERT macros only work in functions that
  // return void.
  std::unique_ptr<netfs::TurboServer> serve(netfs::TurboServer::Options options = {}) {
    netfs::ServedFolder folder;
    EXPECT_TRUE(netfs::scanFolder(tree.root().string(), folder));
    reverseChildren(folder.root);
    auto server = std::make_unique<netfs::TurboServer>(std::move(folder), options);
    EXPECT_TRUE(server->start());
    return server;
  }

  cstl::RefPtr<TurboClientDriver> connect(const netfs::TurboServer& server, const char* remotePath,
                                          bool caseSensitive = false) {
    std::string address = "127.0.0.1:" + std::to_string(server.port());
    // Kept in a member because the rules hold a bare pointer to the characters, which has to stay
    // valid through the creation of the driver.
    manifestPath = tree.manifest().string();
    return createTurboClientDriver(8, address.c_str(), remotePath, 0x10000, caseSensitive,
                                   NetfsRules{manifestPath.c_str(), false});
  }

  // Reads the whole file in one request. A missing file and a failed read come back as short texts
  // whose lengths differ from the contents the tests compare with, so the comparison fails without
  // a null pointer being used.
  std::string readAll(fs::async::Driver& driver, const char* path) {
    fs::async::File* file = driver.open(path);
    if (!file) return "(no file)";
    std::string bytes(file->getSize(), '\0');
    bool ok = file->readSync(0, file->getSize(), bytes.data());
    file->close();
    return ok ? bytes : "(read failed)";
  }

  netfstest::ServedTree tree;
  std::string manifestPath;
};

TEST_F(TurboFixture, RemotePathsAndOpenedPathsResolveLikeTheirPlainForms) {
  auto server = serve();
  struct Case {
    const char* remotePath;
    const char* path;
    bool found;
  };
  // The remote path is forgiving where the opened path is not. A remote path with three leading
  // separators and two trailing ones still ends at Data, while an opened path with a doubled slash
  // fails on the empty component in between. A null remote path counts as an empty one and means
  // the root.
  const Case cases[] = {
      {"Data", "Scripts/main.lua", true},
      {"/Data", "/Scripts/main.lua", true},
      {"\\//Data//", "Scripts/main.lua", true},
      {"Data/", "\\Scripts/main.lua", true},
      {"", "Data/readme.txt", true},
      {nullptr, "/Data/readme.txt", true},
      {"data/scripts", "MAIN.LUA", true},     // another letter case, children sent unsorted
      {"Data/Scripts", "alpha.lua", true},
      {"Data/Scripts", "Zeta.lua", true},
      {"Data", "Scripts//main.lua", false},   // a doubled separator between components
      {"Data", "//Scripts/main.lua", false},  // more than one leading separator
      {"Data", "Scripts/", false},
      {"Data", "Scripts", false},             // a folder
      {"Data", "Scripts/missing.lua", false},
      {"Data", "readme.txt/x", false},
      {"Data", "", false},
      {"Data", "unlisted/secret.txt", false},  // not in the manifest
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.remotePath ? c.remotePath : "(null)") + " + " + c.path);
    testing_output::LogCapture quiet("netfs");
    auto driver = connect(*server, c.remotePath);
    ASSERT_TRUE(driver);
    fs::async::File* file = driver->open(c.path);
    EXPECT_EQ(file != nullptr, c.found);
    if (file) file->close();
  }
}

TEST_F(TurboFixture, CaseSensitiveNamesMustMatchExactly) {
  auto server = serve();
  auto driver = connect(*server, "Data", true);
  ASSERT_TRUE(driver);
  // Compared inside EXPECT_TRUE, as EXPECT_EQ would print 3000 raw bytes on a failure.
  EXPECT_TRUE(readAll(*driver, "Scripts/main.lua") == pattern(3000, 1));
  EXPECT_EQ(driver->open("scripts/main.lua"), nullptr);
  testing_output::LogCapture log("netfs");
  // The case rule holds for the remote path as well, so here the driver is not even created.
  EXPECT_FALSE(connect(*server, "data", true));
  EXPECT_NE(log.text().find("the server has no folder data"), std::string::npos);
}

TEST_F(TurboFixture, ReadsInOneOrThreeChunksHoldTheFileInOrder) {
  for (std::uint32_t chunks : {1u, 3u}) {
    SCOPED_TRACE(chunks);
    netfs::TurboServer::Options options;
    options.chunks = chunks;
    auto server = serve(options);
    auto driver = connect(*server, "Data");
    ASSERT_TRUE(driver);
    EXPECT_TRUE(readAll(*driver, "Scripts/main.lua") == pattern(3000, 1));
    fs::async::File* file = driver->open("readme.txt");
    ASSERT_TRUE(file);
    char part[100];
    // Asks for bytes 100 to 199 of 777, which must be cut from the right place although the driver
    // fetches the file whole.
    ASSERT_TRUE(file->readSync(100, 100, part));
    EXPECT_EQ(std::string(part, 100), pattern(777, 4).substr(100, 100));
    file->close();
    // One request for each of the two files, however many chunks the answers came in.
    EXPECT_EQ(server->requestsServed(), 2u);
  }
}

TEST_F(TurboFixture, LaterReadsComeFromTheCache) {
  auto server = serve();
  auto driver = connect(*server, "Data");
  ASSERT_TRUE(driver);
  // The first round fetches the file and leaves its 777 bytes in the cache; the other two open and
  // read it without a request.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(readAll(*driver, "readme.txt") == pattern(777, 4));
  EXPECT_EQ(server->requestsServed(), 1u);
  EXPECT_EQ(driver->files().cache().bytesHeld(), 777u);
}

// A tail chunk alone, or chunks under another cookie, never cover the read:
// it waits until the server goes, and is then cancelled.
TEST_F(TurboFixture, ChunksThatDoNotCoverTheReadNeverCompleteIt) {
  // The first pass sends only the tail chunk, the second sends chunks under a cookie the client
  // did not give out.
  for (int foreign = 0; foreign < 2; ++foreign) {
    SCOPED_TRACE(foreign ? "foreign cookie" : "tail chunk only");
    netfs::TurboServer::Options options;
    options.chunks = 3;
    options.tailOnly = !foreign;
    options.foreignCookie = foreign;
    auto server = serve(options);
    auto driver = connect(*server, "Data");
    ASSERT_TRUE(driver);
    fs::async::File* file = driver->open("Scripts/main.lua");
    ASSERT_TRUE(file);
    std::string bytes(3000, '\0');
    Request* r = file->read(0, 3000, bytes.data(), nullptr, nullptr);
    ASSERT_TRUE(r);
    // Still running after 300 ms, since a fetch has no time limit of its own: only full coverage,
    // a closed link or the end of the driver stops its wait.
    EXPECT_EQ(netfstest::waitForEnd(r, std::chrono::milliseconds(300)), Request::kRunning);
    testing_output::LogCapture quiet("netfs");
    server->stop();
    EXPECT_EQ(netfstest::waitForEnd(r), Request::kFailed);
    r->release();
    file->close();
    // Nothing of a broken read may reach the cache, where later reads would find it.
    EXPECT_EQ(driver->files().cache().bytesHeld(), 0u);
  }
}

TEST_F(TurboFixture, StoppingTheServerCancelsTheWaitingReadAndLaterOpensFail) {
  netfs::TurboServer::Options options;
  options.stopMidRead = true;
  auto server = serve(options);
  auto driver = connect(*server, "Data");
  ASSERT_TRUE(driver);
  fs::async::File* file = driver->open("readme.txt");
  ASSERT_TRUE(file);
  std::string bytes(777, '\0');
  testing_output::LogCapture quiet("netfs");
  // Must return false instead of hanging: the change of the link's state wakes the waiting fetch,
  // which then sees that the link is no longer open.
  EXPECT_FALSE(file->readSync(0, 777, bytes.data()));
  file->close();
  // The driver stops serving when its link goes, so a file that opened before is refused just like
  // one never asked for.
  EXPECT_EQ(driver->open("readme.txt"), nullptr);
  EXPECT_EQ(driver->open("Scripts/main.lua"), nullptr);
}

TEST_F(TurboFixture, AChangedByteOnTheServerCancelsTheReadWithAReport) {
  auto server = serve();
  auto driver = connect(*server, "Data");
  ASSERT_TRUE(driver);
  std::string changed = pattern(777, 4);
  // Flips one bit and keeps the size, so only the digest can show the change. The write comes
  // after the manifest and the directory were made, which is why the open still succeeds and the
  // read is what fails.
  changed[500] ^= 1;
  tree.write("Data/readme.txt", changed);
  fs::async::File* file = driver->open("readme.txt");
  ASSERT_TRUE(file);
  std::string bytes(777, '\0');
  testing_output::LogCapture log("netfs");
  EXPECT_FALSE(file->readSync(0, 777, bytes.data()));
  file->close();
  EXPECT_NE(log.text().find("netfs: Data/readme.txt does not match the manifest"), std::string::npos) << log.text();
}

TEST_F(TurboFixture, CreationFailsWithoutManifestServerFolderOrGoodImage) {
  auto server = serve();
  std::string address = "127.0.0.1:" + std::to_string(server->port());
  testing_output::LogCapture log("netfs");
  // The refusals come from different steps of the creation: no manifest, a missing folder, a file
  // where a folder is needed, an overlong path and a server that has gone.
  EXPECT_FALSE(createTurboClientDriver(8, address.c_str(), "Data", 0, false, NetfsRules{}));
  EXPECT_FALSE(connect(*server, "Missing"));
  EXPECT_FALSE(connect(*server, "Data/readme.txt"));
  EXPECT_FALSE(connect(*server, std::string(300, 'a').c_str()));
  server->stop();
  EXPECT_FALSE(connect(*server, "Data"));
  auto broken = serve();
  broken->stop();
  netfs::ServedFolder empty;
  auto bad = std::make_unique<netfs::TurboServer>(std::move(empty), netfs::TurboServer::Options{});
  // Three bytes make no directory image. An attempt ends as soon as they arrive instead of using
  // up its time, and connect() then tries again on a new link until its attempts run out.
  bad->replaceImage({1, 2, 3});
  ASSERT_TRUE(bad->start());
  EXPECT_FALSE(connect(*bad, ""));
  EXPECT_NE(log.text().find("bad directory image"), std::string::npos);
  // Off loopback nothing is even tried.
  EXPECT_FALSE(createTurboClientDriver(8, "192.0.2.1", "", 0, false, NetfsRules{manifestPath.c_str(), false}));
  EXPECT_NE(log.text().find("not a loopback address"), std::string::npos);
}

}  // namespace
