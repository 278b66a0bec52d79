#pragma once

#include <cstddef>

#include "core/vel/path.h"

namespace fs::stream {
class CrtFileStream;
}

// Host paths with a prefix: "APP:" names the program folder ("." when it is
// unknown), "HOST:" the current folder.
namespace gprj {

inline constexpr int kPrefixApp = 0;
inline constexpr int kPrefixHost = 1;

// The path with its prefix replaced, the rest joined to the folder with one
// separator; any other path copied. out holds vel::path::kMaxPath bytes;
// false when the result does not fit.
bool resolvePathPrefix(const char* path, char* out);
// A stdio stream on the resolved path with a CrtFileStream mode; null when
// the file cannot be opened.
fs::stream::CrtFileStream* openPrefixedFile(const char* path, int mode);
// The text after prefix kPrefixApp or kPrefixHost when the path begins with
// it, else null.
const char* skipPathPrefix(int index, const char* path);

}  // namespace gprj
