#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "datamng/data_management.h"
#include "datamng/ext_pointer_table.h"
#include "core/mem/pool.h"
#include "core/tests/log_capture.h"
#include "fs/async/mount_table.h"

namespace datamngtest {

// A malloc pool that counts its live blocks; it deletes itself at its last release.
class CountingPool : public mem::Pool {
 public:
  CountingPool() : Pool("counting") {}
  const char* getClassName() const override { return "test::CountingPool"; }
  void destroy(std::uint32_t) override { delete this; }
  int live = 0;
  int frees = 0;

 protected:
  void* doAllocate(std::size_t size, std::size_t align, mem::CodeAddress, std::uint32_t) override {
    void* p = nullptr;
    if (posix_memalign(&p, align < sizeof(void*) ? sizeof(void*) : align, size) != 0) return nullptr;
    ++live;
    return p;
  }
  void* doReallocate(void*, std::size_t, std::size_t, mem::CodeAddress, std::uint32_t) override { return nullptr; }
  void doFree(void* block, mem::CodeAddress, std::uint32_t) override {
    --live;
    ++frees;
    std::free(block);
  }
};

// The data-management layer and an empty mount table around each test.
class DatamngTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::async::MountTable::create());
    ASSERT_TRUE(datamng::initialize(rootFolder(), nodes(), datamng::kGameCommonPoolSize));
  }
  void TearDown() override {
    datamng::shutdown();
    fs::async::MountTable::destroy();
  }
  virtual const char* rootFolder() const { return ""; }
  virtual std::uint32_t nodes() const { return datamng::kGameTableNodes; }
  static datamng::ExtPointerTable& table() { return *datamng::ExtPointerTable::get(); }

  // What the data code reports, from every channel.
  testing_output::LogCapture reports;
};

}  // namespace datamngtest
