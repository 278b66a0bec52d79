#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/crypto/sha256.h"

namespace fs::async::networking {

// The files a developer vouches for: a host file as coreutils' sha256sum
// writes it, a digest in hex, two characters (blank and blank, or blank and
// "*") and the path below the served root. Paths are kept without a leading
// "./" or "/".
class Manifest {
 public:
  // Null, reported, when the file cannot be read or a line is malformed.
  static std::unique_ptr<Manifest> load(const char* hostPath);
  // Null, reported under `source`, when a line is malformed.
  static std::unique_ptr<Manifest> parse(std::string_view text, const char* source);

  const platform::crypto::Sha256Digest* find(std::string_view path) const;
  std::size_t size() const { return digests_.size(); }

 private:
  std::unordered_map<std::string, platform::crypto::Sha256Digest> digests_;
};

// A path as the manifest keeps it.
std::string_view manifestKey(std::string_view path);

}  // namespace fs::async::networking
