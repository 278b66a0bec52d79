/*
 * Stands in for real async drivers and handlers, keeping files in memory and recording calls for
 * tests to inspect. A driver opens a FakeFile from its map, and queued requests are then drained
 * by serve, from wake or from pump as the constructor chose.
 */
#pragma once

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fs/async/driver.h"
#include "fs/async/file.h"
#include "fs/async/handler.h"
#include "fs/async/request.h"

// What the fake drivers were asked, in order.
struct DriverLog {
  std::vector<std::string> asked;      // "name:rest of path"
  std::vector<std::string> destroyed;  // names
};

class FakeFile : public fs::async::File {
 public:
  FakeFile(fs::async::Driver* driver, const char* path, std::string content)
      : File(driver, path), content(std::move(content)) {}
  std::uint32_t getSize() override { return static_cast<std::uint32_t>(content.size()); }
  bool acceptRead(std::uint32_t, std::uint32_t, void*) override { return accept; }

  std::string content;
  bool accept = true;
};

// Serves its requests on the calling thread: in wake, or only when pumped.
class FakeDriver : public fs::async::Driver {
 public:
  FakeDriver(std::string name, DriverLog* log, std::uint32_t slots = 4, bool serveInWake = true)
      : Driver(slots), name(std::move(name)), log(log), serveInWake(serveInWake) {}
  // Writes to the log, so a log that is given must outlive the driver; null means no log.
  ~FakeDriver() override {
    if (log) log->destroyed.push_back(name);
  }

  void pump() override {
    ++pumps;
    if (!serveInWake) serve();
  }
  void wake() override {
    ++wakes;
    if (serveInWake) serve();
  }
  fs::async::File* doOpen(const char* path) override {
    if (log) log->asked.push_back(name + ":" + path);
    auto it = files.find(path);
    // The file gets its own copy of the content, so later changes to the map do not reach files
    // already open.
    return it == files.end() ? nullptr : new FakeFile(this, path, it->second);
  }
  void destroyFile(fs::async::File* file) override { delete file; }

  void serve() {
    while (fs::async::Request* r = takeQueuedRequest()) {
      r->setProgress(0);
      // Recorded before the failure check, so cancelled requests are listed too.
      reads.push_back({r->offset(), r->size()});
      if (failReads) {
        // Each request taken from the queue ends here or in complete.
        r->cancel();
        continue;
      }
      auto* f = static_cast<FakeFile*>(r->file());
      std::memcpy(r->buffer(), f->content.data() + r->offset(), r->size());
      r->complete();
    }
  }

  std::string name;
  DriverLog* log;
  bool serveInWake;
  bool failReads = false;
  int wakes = 0;
  int pumps = 0;
  // Keyed by the path as doOpen receives it.
  std::map<std::string, std::string> files;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> reads;  // offset, size of every request served
};

// Writes down every call it receives.
class RecordingHandler : public fs::async::Handler {
 public:
  void onQueued(fs::async::File*, fs::async::Request*, void* u) override { add("queued", u); }
  void onCancelled(fs::async::File*, fs::async::Request*, void* u) override { add("cancelled", u); }
  void onCompleted(fs::async::File*, fs::async::Request*, void* u) override { add("completed", u); }
  void onProgress(fs::async::File*, fs::async::Request* r, void* u) override {
    add("progress " + std::to_string(r->bytesDone()), u);
  }

  std::vector<std::string> events;
  std::vector<void*> userData;

 private:
  // Both lists grow together, so one index finds an event and its user data.
  void add(const std::string& e, void* u) {
    events.push_back(e);
    userData.push_back(u);
  }
};
