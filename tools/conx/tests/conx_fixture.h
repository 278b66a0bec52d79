#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "app/vels/options.h"
#include "core/log/log_tracer.h"
#include "core/mem/allocation.h"
#include "fs/async/driver_host_path.h"
#include "fs/async/mount_table.h"
#include "net/connection/conx.h"
#include "net/connection/conx_ui.h"
#include "platform/crypto/rsa_private_key.h"
#include "tools/conx/conx_server.h"
#include "tools/conx/handshake_key.h"

namespace conxtool::testing {

using namespace std::chrono_literals;
inline constexpr std::chrono::milliseconds kPatience = 5000ms;

// What happened, in order, across the listener, the box and the log.
class Journal {
 public:
  void add(const std::string& entry) {
    std::lock_guard guard(lock_);
    entries_.push_back(entry);
    changed_.notify_all();
  }
  std::vector<std::string> entries() const {
    std::lock_guard guard(lock_);
    return entries_;
  }
  std::size_t count(const std::string& entry) const {
    std::lock_guard guard(lock_);
    std::size_t n = 0;
    for (const auto& e : entries_) n += e == entry;
    return n;
  }
  std::size_t countPrefix(const std::string& prefix) const {
    std::lock_guard guard(lock_);
    std::size_t n = 0;
    for (const auto& e : entries_) n += e.rfind(prefix, 0) == 0;
    return n;
  }
  // The position of the first such entry, or -1.
  int find(const std::string& entry) const {
    std::lock_guard guard(lock_);
    for (std::size_t i = 0; i < entries_.size(); ++i)
      if (entries_[i] == entry) return static_cast<int>(i);
    return -1;
  }
  bool waitFor(const std::string& entry, std::size_t times = 1, std::chrono::milliseconds patience = kPatience) {
    std::unique_lock lock(lock_);
    return changed_.wait_for(lock, patience, [&] {
      std::size_t n = 0;
      for (const auto& e : entries_) n += e == entry;
      return n >= times;
    });
  }

 private:
  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::string> entries_;
};

class Listener : public net::conx::Conx::Listener {
 public:
  explicit Listener(Journal& journal) : journal(journal) {}
  void onConnexion(bool success) override { journal.add(success ? "connected" : "not connected"); }
  void onDisconnexion(const char* reason) override { journal.add(std::string("disconnected: ") + reason); }
  Journal& journal;
};

class RecordingUI : public net::conx::ConxUI {
 public:
  explicit RecordingUI(Journal& journal) : journal(journal) {}
  void show(net::conx::CancelCallback) override { journal.add("show"); }
  void setProgress(std::int32_t state, std::int32_t count) override {
    if (state == count) journal.add("progress complete");
  }
  void hide() override { journal.add("hide"); }
  void release() override { journal.add("release"); }
  Journal& journal;
};

// Warnings of the connection's channel, which a refusal writes.
class Warnings : public vel::LogTracer {
 public:
  explicit Warnings(Journal& journal) : journal(journal) { vel::registerLogTracer(this); }
  ~Warnings() override { vel::unregisterLogTracer(this); }
  void trace(const vel::LogRecord& record) override {
    if (std::strcmp(record.channel, "conx") == 0) journal.add(std::string("log: ") + record.text);
  }
  Journal& journal;
};

// A key made for the test run, its key file in a folder mounted as the root,
// a server on 127.0.0.1 and short waits.
class ConxTest : public ::testing::Test {
 protected:
  static platform::crypto::RsaPrivateKey& key() {
    static platform::crypto::RsaPrivateKey* made = [] {
      auto* k = new platform::crypto::RsaPrivateKey;
      k->generate(1024);
      return k;
    }();
    return *made;
  }

  void SetUp() override {
    ASSERT_TRUE(key().loaded());
    root = std::filesystem::temp_directory_path() /
           ("velconx-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(root);
    ASSERT_TRUE(vels::createRegistry());
    ASSERT_TRUE(fs::async::MountTable::create());
    auto driver = fs::async::win32::createWin32PathDriver(2, root.c_str(), false);
    ASSERT_TRUE(driver);
    ASSERT_TRUE(fs::async::MountTable::get()->mount(driver, "/"));
    net::conx::Timings timings;
    timings.keepAliveMs = 150;
    timings.firstRetryMs = 60;
    timings.longestRetryMs = 480;
    timings.connectIntervalMs = 100;
    net::conx::setTimings(timings);
  }

  void TearDown() override {
    net::conx::Conx::shutdown();
    server.stop();
    fs::async::MountTable::destroy();
    vels::destroyRegistry();
    net::conx::setTimings(net::conx::Timings());
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }

  void writeKey() { ASSERT_TRUE(writeHandshakeKey(key(), (root / "handshake.public_key").c_str())); }

  // The server on a free port and the system started towards it.
  void startAll(bool withKey = true) {
    if (withKey) writeKey();
    ASSERT_TRUE(server.listen(0, 0x7F000001));
    address = "127.0.0.1:" + std::to_string(server.port());
    startConx(address.c_str());
  }
  void startConx(const char* where) {
    net::conx::Conx::start(where, net::conx::kTitleIdentifier, &ui, mem::getSystemDefaultPool());
  }

  bool waitForState(std::int32_t state, std::chrono::milliseconds patience = kPatience) {
    return server.waitUntil([&] { return net::conx::getState() == state; }, patience);
  }
  bool waitForHellos(std::size_t n, std::chrono::milliseconds patience = kPatience) {
    return server.waitUntil([&] { return server.hellos().size() >= n; }, patience);
  }

  std::filesystem::path root;
  Journal journal;
  Listener listener{journal};
  RecordingUI ui{journal};
  ConxServer server{key()};
  std::string address;
};

}  // namespace conxtool::testing
