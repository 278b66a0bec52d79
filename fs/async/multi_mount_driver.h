/*
 * Presents a fixed group of drivers to its caller as a single Driver. Opens and pumps pass to two
 * helpers outside the template, so their loops are compiled once and not for each N. The wrapper's
 * own state is the array of references, set at construction; destroyFile and wake are empty
 * because files and their requests belong to the inner drivers. The factories at the end deduce N
 * from the argument count.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "core/cstl/ref_object.h"
#include "fs/async/driver.h"

namespace fs::async::multimount {

namespace detail {
File* openFirst(const cstl::RefPtr<Driver>* drivers, std::size_t count, const char* path);
void pumpAll(const cstl::RefPtr<Driver>* drivers, std::size_t count);
}  // namespace detail

// N drivers under one mount point, asked in order: the first that has a path
// answers, so an add-on archive laid before a base archive hides its files.
// The files belong to the inner drivers and are counted and closed there.
template <std::size_t N>
class MultiMountDriver : public Driver {
  // An array of zero drivers would be ill-formed; the upper bound matches the largest numbered
  // factory below.
  static_assert(N >= 1 && N <= 10);

 public:
  // Each argument converts to a counted reference, in order, so the first argument is asked first.
  // Fewer than N arguments would leave the rest null; more would not compile.
  template <typename... D>
  explicit MultiMountDriver(D... drivers) : Driver(1), drivers_{cstl::RefPtr<Driver>(drivers)...} {}

  void pump() override { detail::pumpAll(drivers_, N); }
  File* doOpen(const char* path) override { return detail::openFirst(drivers_, N, path); }
  void destroyFile(File*) override {}
  void wake() override {}

  // i is not checked and must be below N; the reference lasts as long as this object.
  const cstl::RefPtr<Driver>& driver(std::size_t i) const { return drivers_[i]; }

 private:
  cstl::RefPtr<Driver> drivers_[N];  // a null one is skipped
};

template <typename... D>
cstl::RefPtr<Driver> createMultiMountDriver(D... drivers) {
  // Three arguments make a driver with N = 3. When memory runs out, the result is a null
  // reference.
  return new (std::nothrow) MultiMountDriver<sizeof...(D)>(drivers...);
}

using DriverRef = cstl::RefPtr<Driver>;

// Plain functions of fixed arity over the template; d1 has the highest priority.
inline DriverRef createMultiMountDriver1(DriverRef d1) { return createMultiMountDriver(d1); }
inline DriverRef createMultiMountDriver2(DriverRef d1, DriverRef d2) { return createMultiMountDriver(d1, d2); }
inline DriverRef createMultiMountDriver3(DriverRef d1, DriverRef d2, DriverRef d3) {
  return createMultiMountDriver(d1, d2, d3);
}
inline DriverRef createMultiMountDriver4(DriverRef d1, DriverRef d2, DriverRef d3, DriverRef d4) {
  return createMultiMountDriver(d1, d2, d3, d4);
}
inline DriverRef createMultiMountDriver5(DriverRef d1, DriverRef d2, DriverRef d3, DriverRef d4, DriverRef d5) {
  return createMultiMountDriver(d1, d2, d3, d4, d5);
}
inline DriverRef createMultiMountDriver6(DriverRef d1, DriverRef d2, DriverRef d3, DriverRef d4, DriverRef d5,
                                         DriverRef d6) {
  return createMultiMountDriver(d1, d2, d3, d4, d5, d6);
}
inline DriverRef createMultiMountDriver7(DriverRef d1, DriverRef d2, DriverRef d3, DriverRef d4, DriverRef d5,
                                         DriverRef d6, DriverRef d7) {
  return createMultiMountDriver(d1, d2, d3, d4, d5, d6, d7);
}
inline DriverRef createMultiMountDriver8(DriverRef d1, DriverRef d2, DriverRef d3, DriverRef d4, DriverRef d5,
                                         DriverRef d6, DriverRef d7, DriverRef d8) {
  return createMultiMountDriver(d1, d2, d3, d4, d5, d6, d7, d8);
}
inline DriverRef createMultiMountDriver9(DriverRef d1, DriverRef d2, DriverRef d3, DriverRef d4, DriverRef d5,
                                         DriverRef d6, DriverRef d7, DriverRef d8, DriverRef d9) {
  return createMultiMountDriver(d1, d2, d3, d4, d5, d6, d7, d8, d9);
}
inline DriverRef createMultiMountDriver10(DriverRef d1, DriverRef d2, DriverRef d3, DriverRef d4, DriverRef d5,
                                          DriverRef d6, DriverRef d7, DriverRef d8, DriverRef d9, DriverRef d10) {
  return createMultiMountDriver(d1, d2, d3, d4, d5, d6, d7, d8, d9, d10);
}

}  // namespace fs::async::multimount
