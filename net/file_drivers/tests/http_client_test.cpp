// The HTTP driver against nginx and against a scripted server on 127.0.0.1.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/tests/log_capture.h"
#include "fs/async/file.h"
#include "fs/async/mount_table.h"
#include "net/file_drivers/http_client_driver.h"
#include "net/file_drivers/tests/http_servers.h"
#include "net/file_drivers/tests/served_tree.h"
#include "tools/netfs/served_folder.h"

namespace {

using namespace fs::async::networking;
using netfstest::pattern;
using netfstest::ScriptedServer;

// Gives each test a fresh folder, a manifest and a mount table. The tests serve "site" as the
// root, so the sed call turns "./site/game/Data/main.lua" into "./game/Data/main.lua", which the
// manifest keeps as "game/Data/main.lua". Without that step no key would match and every open
// would give null.
struct HttpFixture : testing::Test {
  HttpFixture() : tree("http") {
    tree.write("site/game/Data/main.lua", pattern(3000, 1));
    tree.write("site/game/Data/a b%.lua", pattern(50, 2));
    tree.write("site/game/Data/big.bin", pattern(5000, 3));
    tree.write("site/closing/one.txt", pattern(40, 4));
    tree.write("site/closing/two.txt", pattern(41, 5));
    tree.write("site/game/unlisted.txt", "not vouched for");
    tree.writeManifest("site/game/unlisted.txt");
    // The manifest lists paths below the served root, the site.
    netfstest::run("sed -i 's| \\./site/| ./|' '" + tree.manifest().string() + "'");
  }
  void SetUp() override { ASSERT_TRUE(fs::async::MountTable::create()); }
  void TearDown() override { fs::async::MountTable::destroy(); }

  // The path is stored in the fixture because the rules carry only a pointer to its characters; a
  // local string would be gone once this returns. Names are matched without regard to case.
  cstl::RefPtr<HttpClientDriver> make(const std::string& address, const char* prefix, const char* host = nullptr) {
    manifestPath = tree.manifest().string();
    return createHttpClientDriver(8, address.c_str(), host, prefix, false, NetfsRules{manifestPath.c_str(), false});
  }

  // Uses EXPECT because a fatal assertion cannot stand in a function that returns a value. The
  // tests therefore assert running() themselves before going on.
  std::unique_ptr<netfstest::Nginx> nginx(const std::string& dirImage = "") {
    auto server = std::make_unique<netfstest::Nginx>(tree.root() / "nginx", tree.root() / "site", dirImage);
    EXPECT_TRUE(server->running()) << "nginx (Debian package nginx) did not start";
    return server;
  }

  // The file's bytes from `offset`, or a marker of what failed.
  static std::string read(fs::async::Driver& driver, const char* path, std::uint32_t offset = 0,
                          std::uint32_t size = 0) {
    // The markers differ so that a test can tell a refused open from a read that failed after a
    // good open.
    fs::async::File* file = driver.open(path);
    if (!file) return "(no file)";
    // A size of 0 means everything from the offset to the end of the file.
    if (size == 0) size = file->getSize() - offset;
    std::string bytes(size, '\0');
    bool ok = file->readSync(offset, size, bytes.data());
    file->close();
    return ok ? bytes : "(read failed)";
  }

  netfstest::ServedTree tree;
  std::string manifestPath;
};

// The string serves only as a byte container; it is built from the iterators, so zero bytes inside
// the image are kept.
std::string httpImage(const std::filesystem::path& folder) {
  netfs::ServedFolder served;
  netfs::scanFolder(folder.string(), served);
  std::vector<std::uint8_t> image = netfs::writeDirectoryImage(served.root, ImageFormat::kHttp);
  return std::string(image.begin(), image.end());
}

TEST_F(HttpFixture, NginxServesWholeFilesAndRangesThroughHead) {
  auto server = nginx();
  ASSERT_TRUE(server->running());
  auto driver = make(server->address(), "/game");
  ASSERT_TRUE(driver);
  EXPECT_FALSE(driver->hasDirectory());
  driver->setFetchPiece(1024);  // big.bin comes in five ranges, answered 206; main.lua in one
  EXPECT_TRUE(read(*driver, "Data/big.bin") == pattern(5000, 3));
  EXPECT_TRUE(read(*driver, "/Data/main.lua") == pattern(3000, 1));
  EXPECT_TRUE(read(*driver, "Data/a b%.lua") == pattern(50, 2));
  // The range of curl includes both ends, so 100-199 is 100 bytes. Checking that size first keeps
  // an empty or error answer from being taken for the reference bytes.
  std::string curl = netfstest::run("curl -s -r 100-199 'http://" + server->address() + "/game/Data/main.lua'");
  EXPECT_EQ(curl.size(), 100u);
  EXPECT_TRUE(read(*driver, "Data/main.lua", 100, 100) == curl);
  testing_output::LogCapture quiet("netfs");
  EXPECT_EQ(read(*driver, "Data/missing.lua"), "(no file)");  // not listed
  // This file does exist on the server; the open fails because the manifest does not list it.
  EXPECT_EQ(read(*driver, "unlisted.txt"), "(no file)");
}

TEST_F(HttpFixture, NginxDirectoryImageServesOpensWithoutAsking) {
  std::filesystem::path image = tree.root() / "dir_cache.img";
  // The temporary stream is destroyed at the end of the statement, so the image is flushed and
  // closed before nginx starts and the driver asks for it.
  std::ofstream(image, std::ios::binary) << httpImage(tree.root() / "site" / "game");
  auto server = nginx(image.string());
  ASSERT_TRUE(server->running());
  auto driver = make(server->address(), "/game/");
  ASSERT_TRUE(driver);
  ASSERT_TRUE(driver->hasDirectory());
  // The manifest lookup is case-sensitive, so this passes only if the driver takes the spelling
  // from the directory image, "Data/main.lua", and not from the caller.
  EXPECT_TRUE(read(*driver, "data/MAIN.LUA") == pattern(3000, 1));
  EXPECT_TRUE(read(*driver, "Data/A B%.lua") == pattern(50, 2));
  // An empty path component matches no entry, and a folder is found but cannot be opened as a
  // file.
  EXPECT_EQ(read(*driver, "Data//main.lua"), "(no file)");
  EXPECT_EQ(read(*driver, "Data"), "(no file)");
}

TEST_F(HttpFixture, NotFoundCancelsTheReadAndClosingConnectionsAreReplaced) {
  auto server = nginx();
  ASSERT_TRUE(server->running());
  auto driver = make(server->address(), "/");
  ASSERT_TRUE(driver);
  // Both answers close their connection: the second read needs a new one.
  EXPECT_TRUE(read(*driver, "closing/one.txt") == pattern(40, 4));
  EXPECT_TRUE(read(*driver, "closing/two.txt") == pattern(41, 5));
  // Opened before the file is removed, so the open learns the size and it is the read that meets
  // the 404.
  fs::async::File* file = driver->open("game/Data/main.lua");
  ASSERT_TRUE(file);
  std::filesystem::remove(tree.root() / "site/game/Data/main.lua");
  std::string bytes(3000, '\0');
  testing_output::LogCapture log("netfs");
  EXPECT_FALSE(file->readSync(0, 3000, bytes.data()));
  file->close();
  EXPECT_NE(log.text().find("status 404"), std::string::npos) << log.text();
  // A failed request closes its connection, so this read also shows that the driver recovers and
  // connects again.
  EXPECT_TRUE(read(*driver, "game/Data/a b%.lua") == pattern(50, 2));
}

TEST_F(HttpFixture, AChangedByteOnTheServerCancelsTheReadWithAReport) {
  auto server = nginx();
  ASSERT_TRUE(server->running());
  auto driver = make(server->address(), "/game");
  ASSERT_TRUE(driver);
  std::string changed = pattern(3000, 1);
  // Flips one bit of the last byte. The length stays 3000, so the size checks pass and only the
  // digest can reveal the change.
  changed[2999] ^= 0x40;
  tree.write("site/game/Data/main.lua", changed);
  testing_output::LogCapture log("netfs");
  EXPECT_EQ(read(*driver, "Data/main.lua"), "(read failed)");
  // The report names the path below the served root, with "game/" in front, although the open left
  // the prefix out.
  EXPECT_NE(log.text().find("netfs: game/Data/main.lua does not match the manifest"), std::string::npos)
      << log.text();
}

// Each header must bring its own line end, since only the blank line is added here:
// "Content-Length: 0\r\n" becomes the last header followed by "\r\n".
std::string answer(const std::string& status, const std::string& headers, const std::string& body) {
  return "HTTP/1.1 " + status + "\r\n" + headers + "\r\n" + body;
}

// A scripted server that knows one file, at "/game/Data/main.lua", and
// answers in the forms the cases give.
struct Script {
  std::string headHeaders = "Content-Length: 3000\r\n";
  std::string getStatus = "200 OK";
  // Takes the body so that the default length follows the range asked for, while a test can
  // promise something else.
  std::function<std::string(const std::string& body)> getHeaders = [](const std::string& body) {
    return "Content-Length: " + std::to_string(body.size()) + "\r\n";
  };
  bool closeAfterGet = false;

  // The directory image is tested first because its request also begins with "HEAD ". Its 404
  // leaves the driver without a directory, so that each open asks with a HEAD of its own.
  ScriptedServer::Answer operator()(const std::string& request) const {
    std::string file = pattern(3000, 1);
    if (request.starts_with("HEAD /cgi-bin/")) return {answer("404 Not Found", "Content-Length: 0\r\n", "")};
    if (request.starts_with("HEAD ")) return {answer("200 OK", headHeaders, "")};
    std::string body = file;
    std::size_t range = request.find("Range: bytes=");
    if (range != std::string::npos) {
      // "Range: bytes=" is 13 characters long, and stoul stops at the first character that is no
      // digit. "1000-1999" thus gives 1000 and then, past the dash, 1999; both ends count, so the
      // body is 1000 bytes.
      unsigned long first = std::stoul(request.substr(range + 13));
      unsigned long last = std::stoul(request.substr(request.find('-', range + 13) + 1));
      body = file.substr(first, last - first + 1);
    }
    // Ranges are answered with 200 as well unless a test changes the status; the client accepts
    // 200 and 206 alike and judges by the length.
    return {answer(getStatus, getHeaders(body), body), closeAfterGet};
  }
};

TEST_F(HttpFixture, RequestLinesAreEncodedAndRangesWrittenInFull) {
  ScriptedServer server{Script{}};
  auto driver = make(server.address(), "/game");
  ASSERT_TRUE(driver);
  driver->setFetchPiece(1000);
  EXPECT_TRUE(read(*driver, "Data/main.lua") == pattern(3000, 1));
  std::vector<std::string> requests = server.requests();
  // One HEAD for the directory image, one for the open, and three GETs, as 3000 bytes in pieces of
  // 1000 need three ranges.
  ASSERT_EQ(requests.size(), 5u);
  EXPECT_EQ(requests[0], "HEAD /cgi-bin/dir_cache.cgi?/game/ HTTP/1.1\r\nHost: localhost\r\n\r\n");
  EXPECT_EQ(requests[1], "HEAD /game/Data/main.lua HTTP/1.1\r\nHost: localhost\r\n\r\n");
  EXPECT_EQ(requests[2], "GET /game/Data/main.lua HTTP/1.1\r\nHost: localhost\r\nRange: bytes=0-999\r\n\r\n");
  EXPECT_NE(requests[3].find("Range: bytes=1000-1999\r\n"), std::string::npos);
  EXPECT_NE(requests[4].find("Range: bytes=2000-2999\r\n"), std::string::npos);
}

TEST_F(HttpFixture, NamesNeedingEscapesAndTheHostNameReachTheServerSafely) {
  tree.write("site/game/x y%?#.lua", "q");
  // The new file has to be listed or the open would fail before any request; writing the manifest
  // anew brings "./site/" back, so the sed step is repeated.
  tree.writeManifest("site/game/unlisted.txt");
  netfstest::run("sed -i 's| \\./site/| ./|' '" + tree.manifest().string() + "'");
  ScriptedServer server{Script{}};
  auto driver = make(server.address(), "/game", "files.example");
  ASSERT_TRUE(driver);
  fs::async::File* file = driver->open("x y%?#.lua");
  ASSERT_TRUE(file);
  file->close();
  // The space, "%", "?" and "#" become %20, %25, %3F and %23; left bare, "?" would begin a query.
  // The script answers any such HEAD with 3000 bytes, which does no harm as the file is never
  // read.
  EXPECT_EQ(server.requests().back(), "HEAD /game/x%20y%25%3F%23.lua HTTP/1.1\r\nHost: files.example\r\n\r\n");
  testing_output::LogCapture log("netfs");
  // A line break in the host name would let it add a header of its own to every request, so no
  // driver is made.
  EXPECT_FALSE(make(server.address(), "/game", "evil\r\nX-Injected: 1"));
  EXPECT_NE(log.text().find("line break"), std::string::npos);
}

TEST_F(HttpFixture, HeadersInAnyCaseAndConnectionCloseInAnyCase) {
  Script script;
  script.headHeaders = "content-length: 3000\r\n";
  script.getHeaders = [](const std::string& body) {
    return "CONTENT-LENGTH: " + std::to_string(body.size()) + "\r\nconnection: Close\r\n";
  };
  script.closeAfterGet = true;
  ScriptedServer server{script};
  auto driver = make(server.address(), "/game");
  ASSERT_TRUE(driver);
  driver->setFetchPiece(1500);
  fs::async::File* file = driver->open("Data/main.lua");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->getSize(), 3000u);
  // The server hangs up after each GET, as it said: two ranges, two connections.
  int before = server.connections();
  std::string bytes(3000, '\0');
  EXPECT_TRUE(file->readSync(0, 3000, bytes.data()));
  file->close();
  EXPECT_TRUE(bytes == pattern(3000, 1));
  // The count was taken after the open, whose HEAD ran on the other connection, so both
  // connections counted here belong to the reads.
  EXPECT_EQ(server.connections() - before, 2);
}

// Cases that spoil the GET leave the HEAD intact, so the open succeeds and the read fails with a
// report. Cases that spoil the HEAD fail at the open.
TEST_F(HttpFixture, MalformedAnswersFailWithAReport) {
  struct Case {
    const char* what;
    std::function<void(Script&)> spoil;
    const char* report;  // null: the open gives no file
  };
  const Case cases[] = {
      {"chunked", [](Script& s) { s.getHeaders = [](const std::string&) { return "Transfer-Encoding: chunked\r\n"; }; },
       "transfer coding"},
      {"signed length", [](Script& s) { s.getHeaders = [](const std::string&) { return "Content-Length: +3000\r\n"; }; },
       "not a number"},
      {"length with a suffix",
       [](Script& s) { s.getHeaders = [](const std::string&) { return "Content-Length: 3000 x\r\n"; }; },
       "not a number"},
      {"longer body promised",
       [](Script& s) { s.getHeaders = [](const std::string&) { return "Content-Length: 4000\r\n"; }; },
       "4000 bytes answered"},
      {"header over 2048 bytes", [](Script& s) { s.getStatus = "200 OK\r\nx"; s.getHeaders = [](const std::string&) {
         // The blank line that ends the header comes only after these 3000 characters, so the 2048
         // bytes run out first.
         return std::string(3000, 'h') + "\r\n"; }; },
       "over 2048 bytes"},
      {"redirect", [](Script& s) { s.getStatus = "302 Found"; }, "status 302"},
      {"head without length", [](Script& s) { s.headHeaders = "X-Length: 3000\r\n"; }, nullptr},
      {"head with a bad length", [](Script& s) { s.headHeaders = "Content-Length: 0x10\r\n"; }, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Script script;
    // The script is spoilt before the server is built from it.
    c.spoil(script);
    ScriptedServer server{script};
    testing_output::LogCapture log("netfs");
    auto driver = make(server.address(), "/game");
    ASSERT_TRUE(driver);
    std::string got = read(*driver, "Data/main.lua");
    if (!c.report) {
      EXPECT_EQ(got, "(no file)");
      continue;
    }
    EXPECT_EQ(got, "(read failed)");
    EXPECT_NE(log.text().find(c.report), std::string::npos) << log.text();
  }
}

TEST_F(HttpFixture, StatusLinesMustBeHttp1) {
  // In turn: another major version, another protocol name, a status of four digits and one of two.
  for (const char* status : {"HTTP/2 200 OK", "ICY 200 OK", "HTTP/1.1 2000 OK", "HTTP/1.1 20 OK"}) {
    SCOPED_TRACE(status);
    // The same bad line also answers the directory request, so the driver must still be created
    // without an image and fail only at the open.
    ScriptedServer server{[status](const std::string&) {
      return ScriptedServer::Answer{std::string(status) + "\r\nContent-Length: 3000\r\n\r\n"};
    }};
    testing_output::LogCapture log("netfs");
    auto driver = make(server.address(), "/game");
    ASSERT_TRUE(driver);
    EXPECT_EQ(driver->open("Data/main.lua"), nullptr);
    EXPECT_NE(log.text().find("not an HTTP/1 status line"), std::string::npos);
  }
}

TEST_F(HttpFixture, UnlistedPathsCostNoTrafficAndNoManifestGivesNoDriver) {
  ScriptedServer server{Script{}};
  auto driver = make(server.address(), "/game");
  ASSERT_TRUE(driver);
  // Taken after the driver is made, so its request for the directory image is already counted.
  std::size_t before = server.requests().size();
  testing_output::LogCapture log("netfs");
  EXPECT_EQ(driver->open("unlisted.txt"), nullptr);
  EXPECT_EQ(server.requests().size(), before);
  EXPECT_FALSE(createHttpClientDriver(8, server.address().c_str(), nullptr, "/game", false, NetfsRules{}));
  // Relies on make() above having filled manifestPath, so that the address is the only ground for
  // refusal.
  EXPECT_FALSE(createHttpClientDriver(8, "203.0.113.9", nullptr, "/", false, NetfsRules{manifestPath.c_str(), false}));
  EXPECT_NE(log.text().find("not a loopback address"), std::string::npos);
}

}  // namespace
