#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "datacompile/type/compiled_type.h"
#include "datacompile/type/layout.h"

namespace typetest {

// The key a compiled type is registered under: the CRC-32 of its name.
inline std::uint32_t crc(const char* name) {
  return static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(name), static_cast<uInt>(std::strlen(name))));
}

// A registered type as stored files know it: its name and its size in the
// four-byte-pointer layout.
struct Expected {
  const char* name;
  std::uint32_t (*rttiDef)();
  datacompile::TypeLayout (*layout)(const datacompile::Layout&);
  datacompile::RttiRecord* (*record)();
  std::uint64_t size32;
};

template <typename T>
Expected expect(const char* name, std::uint64_t size32) {
  return {name, &datacompile::rttiDefOf<T>, &datacompile::layoutOf<T>, &datacompile::recordOf<T>, size32};
}

// Each type has its size in the four-byte layout, the key of its name and a record.
inline void expectTypes(std::initializer_list<Expected> cases) {
  for (const Expected& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.layout(datacompile::layout32()).size, c.size32);
    EXPECT_EQ(c.rttiDef(), crc(c.name));
    EXPECT_NE(c.record(), nullptr);
  }
}

}  // namespace typetest
