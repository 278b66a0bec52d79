/*
 * Turns prefixed paths into host paths and opens files through them; opening resolves into a local
 * buffer first, so a path that does not fit is never opened.
 */
#include "app/game/gprj/path_prefix.h"

#include <cstring>
#include <string>

#include "app/vel/application.h"
#include "core/cstl/strings.h"
#include "fs/stream/crt_file_stream.h"

namespace gprj {

namespace {

constexpr const char* kPrefixes[] = {"APP:", "HOST:"};

const char* programFolder() {
  const vel::APPLICATION_BASE* app = vel::currentApplicationBase();
  const char* folder = app ? app->ProgramFolder() : nullptr;
  return folder && folder[0] ? folder : ".";
}

bool copyWhole(char* out, const char* text) {
  std::size_t n = std::strlen(text);
  if (n >= vel::path::kMaxPath) return false;
  std::memcpy(out, text, n + 1);
  return true;
}

}  // namespace

const char* skipPathPrefix(int index, const char* path) {
  if (!path || index < kPrefixApp || index > kPrefixHost) return nullptr;
  std::size_t n = std::strlen(kPrefixes[index]);
  // The comparison minds case, so "app:x" has no prefix and is copied as it stands.
  return std::strncmp(path, kPrefixes[index], n) == 0 ? path + n : nullptr;
}

bool resolvePathPrefix(const char* path, char* out) {
  if (!path || !out) return false;
  // out is emptied before path is read, so the two must not share a buffer. It stays empty when
  // the result does not fit.
  out[0] = '\0';
  const char* rest = skipPathPrefix(kPrefixApp, path);
  const char* folder = rest ? programFolder() : nullptr;
  if (!rest && (rest = skipPathPrefix(kPrefixHost, path))) folder = ".";
  if (!rest) return copyWhole(out, path);
  // The folders carry no final separator, so the rest is joined with one, a host "/".
  while (vel::path::isSeparator(*rest)) ++rest;
  // With the program folder unknown, "APP:/data/a.txt" becomes "./data/a.txt".
  std::string joined = std::string(folder) + "/" + rest;
  return copyWhole(out, joined.c_str());
}

fs::stream::CrtFileStream* openPrefixedFile(const char* path, int mode) {
  char resolved[vel::path::kMaxPath];
  if (!resolvePathPrefix(path, resolved)) return nullptr;
  return fs::stream::CrtFileStream::open(resolved, mode);
}

}  // namespace gprj
