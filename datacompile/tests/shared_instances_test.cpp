/*
 * Checks template instances over char against keys and four-byte-layout sizes worked out apart
 * from the library. Each case carries its type as function pointers, so one loop can compare the
 * computed key, the layout and the record found in the type table.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>

#include "datacompile/cstl/compiled_arrays.h"
#include "datacompile/cstl/compiled_cstl.h"
#include "datacompile/cstl/compiled_list.h"
#include "datacompile/cstl/pointer.h"
#include "datacompile/type/compiled_type.h"
#include "datacompile/type/layout.h"

namespace {

std::uint32_t crc(const char* name) {
  return static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(name), static_cast<uInt>(std::strlen(name))));
}

struct Instance {
  const char* name;
  std::uint32_t second;  // the second argument's key, or an integer argument
  std::uint32_t (*rttiDef)();
  datacompile::TypeLayout (*layout)(const datacompile::Layout&);
  std::uint64_t size32;
};

template <typename T>
Instance instance(const char* name, std::uint64_t size32, std::uint32_t second = 0) {
  // T survives only in the two function pointers, which lets different types share one array.
  return {name, second, &datacompile::rttiDefOf<T>, &datacompile::layoutOf<T>, size32};
}

// Nothing in this program registers these: the compiled-data library does,
// before main, for every program that links it.
TEST(SharedInstances, CharInstancesAreKeyedByTheTemplateRuleAndRegisteredAtStartUp) {
  const std::uint32_t kChar = crc("char");
  const Instance cases[] = {
      instance<cstl::Pointer<char>>("cstl::Pointer", 4),
      instance<cstl::BidirectionalList<char>>("cstl::BidirectionalList", 16),
      instance<cstl::ExclusiveBidirectionalList<char, char>>("cstl::ExclusiveBidirectionalList", 12, kChar),
      instance<cstl::ArrayCompile<char, 32>>("cstl::ArrayCompile", 32, 32),
      instance<datacompile::AttachedRef<char>>("cstl::RefPtr", 4),
      instance<datacompile::ArrayDynamicBase<char>>("datacompile::ArrayDynamicBase", 8),
      instance<datacompile::ExportArray<char>>("datacompile::ExportArray", 12),
      instance<datacompile::ArrayRuntime<char>>("datacompile::ArrayRuntime", 8),
  };
  for (const Instance& c : cases) {
    SCOPED_TRACE(c.name);
    // The sum wraps at 32 bits. ArrayCompile<char, 32> adds 17 * 32 = 544 for its integer
    // argument; with one argument, second is 0 and the last term vanishes.
    const std::uint32_t key = crc(c.name) + 3 * kChar + 17 * c.second;
    EXPECT_EQ(c.rttiDef(), key);
    EXPECT_EQ(c.layout(datacompile::layout32()).size, c.size32);
    // Looked up by key, because recordOf<T>() would instantiate the registration here and hide a
    // missing one in the library.
    datacompile::RttiRecord* record = datacompile::findRttiRecord(key);
    ASSERT_NE(record, nullptr);
    // The record holds the size on the running platform, which can differ from size32 where
    // pointers are wider than four bytes.
    EXPECT_EQ(record->size, c.layout(datacompile::nativeLayout()).size);
  }
}

}  // namespace
