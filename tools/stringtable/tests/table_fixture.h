#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/game/gprj/string_table.h"
#include "datacompile/block/block.h"
#include "tools/stringtable/string_table_writer.h"

namespace tabletest {

namespace st = tools::stringtable;

// A table's bytes from source text; the test fails when the writer refuses.
inline std::vector<std::uint8_t> build(const std::string& source, const st::WriteOptions& options = {}) {
  std::vector<st::SourceEntry> entries;
  std::vector<std::uint8_t> bytes;
  std::string error;
  EXPECT_TRUE(st::parseSource(source, &entries, &error)) << error;
  EXPECT_TRUE(st::buildTable(entries, options, &bytes, &error)) << error;
  return bytes;
}

inline st::WriteOptions named(const std::u16string& name, st::Mode mode = st::Mode::kUtf16) {
  st::WriteOptions options;
  options.mode = mode;
  options.name = name;
  return options;
}

// Loads bytes as the file system would hand them over: a block of their own.
inline bool load(gprj::STRING_TABLE& table, const std::vector<std::uint8_t>& bytes, const char* path = "t.tbl") {
  void* block = datacompile::allocBlockAligned(16, bytes.size());
  if (!bytes.empty()) std::memcpy(block, bytes.data(), bytes.size());
  return table.LoadImage(block, bytes.size(), path);
}

inline std::u16string text(const char16_t* t) { return t ? std::u16string(t) : u"<null>"; }

}  // namespace tabletest
