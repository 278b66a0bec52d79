// A server sending whatever it likes as its directory image, in either
// format (the first byte chooses): the reader must refuse or build a tree
// without reading outside the bytes, and lookups in the sorted tree must hold.
#include <cstdint>
#include <cstdlib>

#include "core/log/log_level.h"
#include "core/log/log_tracer.h"
#include "net/file_drivers/directory_tree.h"

using namespace fs::async::networking;

namespace {

void check(const DirectoryNode& node, bool caseSensitive, unsigned depth) {
  if (depth > 65) std::abort();
  for (const DirectoryNode& child : node.children) {
    const DirectoryNode* found = findChild(node, child.name, caseSensitive);
    if (!found || compareNames(found->name, child.name, caseSensitive) != 0) std::abort();
    check(child, caseSensitive, depth + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  vel::setLogLevelThreshold(vel::MSG_FATAL);
  ImageFormat format = (data[0] & 1) ? ImageFormat::kTurbo : ImageFormat::kHttp;
  bool caseSensitive = data[0] & 2;
  auto tree = readDirectoryImage(data + 1, size - 1, format, "fuzz");
  if (!tree) return 0;
  sortChildren(*tree, caseSensitive);
  check(*tree, caseSensitive, 0);
  return 0;
}
