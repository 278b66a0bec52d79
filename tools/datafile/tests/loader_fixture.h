#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datamng/async_file_loader.h"
#include "datamng/tests/datamng_fixture.h"
#include "fs/tests/fake_driver.h"
#include "tools/datafile/data_file_writer.h"

namespace datafiletest {

// Writes a data file into the fake driver mounted at the root of the tree.
class LoaderTest : public datamngtest::DatamngTest {
 protected:
  void SetUp() override {
    DatamngTest::SetUp();
    cstl::RefPtr<FakeDriver> d(new FakeDriver("root", &log, 8, serveInWake()));
    ASSERT_TRUE(fs::async::MountTable::get()->mount(d, "/"));
    driver = d.get();
  }
  virtual bool serveInWake() const { return false; }

  void put(const std::string& name, tools::datafile::DataFileWriter& writer) {
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(writer.write(&bytes)) << writer.error();
    driver->files[name] = std::string(bytes.begin(), bytes.end());
  }
  // A file of raw blocks, each holding its own name.
  void putRaw(const std::string& name, const std::vector<std::string>& blocks) {
    tools::datafile::DataFileWriter w;
    for (const std::string& b : blocks) w.addRaw(b, "bytes of " + b);
    put(name, w);
  }
  // The paths the loaders opened, in order.
  std::vector<std::string> opened() const {
    std::vector<std::string> paths;
    for (const std::string& a : log.asked) paths.push_back(a.substr(a.find(':') + 1));
    return paths;
  }
  static std::string text(const datamng::ExtPointerData& h) {
    const char* p = static_cast<const char*>(h.get());
    return p ? std::string(p, h.getSize()).c_str() : "";
  }

  DriverLog log;
  FakeDriver* driver = nullptr;
};

// A raw block whose slots refer to names; slot k lies at 8 * k.
inline tools::datafile::Block referring(const std::string& name, const std::vector<std::string>& references) {
  tools::datafile::Block b;
  b.name = name;
  b.data.assign(8 * (references.size() + 1), 0);
  for (std::size_t k = 0; k < references.size(); ++k)
    b.references.push_back({static_cast<std::uint32_t>(8 * k), references[k]});
  return b;
}

}  // namespace datafiletest
