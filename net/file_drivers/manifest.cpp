/*
 * Reads a sha256sum listing into a map from path to digest and looks paths up in it. Loading takes
 * the whole host file into memory and hands it to the parser, which cuts it into lines and has
 * each one checked and decoded. One malformed line discards the whole table, so a caller gets
 * either every entry or null. Stored and queried paths pass through the same normalisation, so
 * different spellings of a prefix meet at one key.
 */
#include "net/file_drivers/manifest.h"

#include <fstream>
#include <sstream>

#include "core/log/log_sink.h"

namespace fs::async::networking {

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// sha256sum starts a line with "\" when the name holds a backslash or a line feed.
bool unescape(std::string_view in, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '\\') {
      out += in[i];
      continue;
    }
    // A backslash needs a partner: a second one gives a single backslash, an "n" gives a line
    // feed, and anything else, or the end of the name, refuses the line.
    if (++i == in.size()) return false;
    if (in[i] == '\\')
      out += '\\';
    else if (in[i] == 'n')
      out += '\n';
    else
      return false;
  }
  return true;
}

bool parseLine(std::string_view line, std::string& path, platform::crypto::Sha256Digest& digest) {
  bool escaped = !line.empty() && line[0] == '\\';
  if (escaped) line.remove_prefix(1);
  // 64 hex digits, two separators and a name of at least one character make 67. The size is tested
  // first so that the indexes after it stay inside the line.
  if (line.size() < 67 || line[64] != ' ' || (line[65] != ' ' && line[65] != '*')) return false;
  for (std::size_t i = 0; i < 32; ++i) {
    int high = hexValue(line[2 * i]);
    int low = hexValue(line[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    digest[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  std::string_view name = line.substr(66);
  if (escaped) {
    if (!unescape(name, path)) return false;
  } else {
    path.assign(name);
  }
  path.assign(manifestKey(path));
  return !path.empty();
}

}  // namespace

std::string_view manifestKey(std::string_view path) {
  // Prefixes can stack, hence the loop: "/.//a" loses "/", "./" and "/" and ends as "a", while
  // "../a" is left as it is.
  for (;;) {
    if (path.starts_with("./"))
      path.remove_prefix(2);
    else if (path.starts_with("/") || path.starts_with("\\"))
      path.remove_prefix(1);
    else
      return path;
  }
}

std::unique_ptr<Manifest> Manifest::parse(std::string_view text, const char* source) {
  auto manifest = std::make_unique<Manifest>();
  std::size_t number = 0;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    std::string path;
    platform::crypto::Sha256Digest digest;
    if (!parseLine(line, path, digest)) {
      vel::logSinkf(vel::MSG_ERROR, "netfs", "%s:%zu: not a line of sha256sum", source, number);
      return nullptr;
    }
    // A path listed twice keeps the digest of its later line.
    manifest->digests_[path] = digest;
  }
  return manifest;
}

std::unique_ptr<Manifest> Manifest::load(const char* hostPath) {
  if (!hostPath || !*hostPath) {
    vel::logSinkf(vel::MSG_ERROR, "netfs", "no manifest given (-netfs.manifest)");
    return nullptr;
  }
  std::ifstream in(hostPath, std::ios::binary);
  std::ostringstream text;
  if (in) text << in.rdbuf();
  if (!in || in.bad()) {
    vel::logSinkf(vel::MSG_ERROR, "netfs", "cannot read the manifest %s", hostPath);
    return nullptr;
  }
  return parse(text.str(), hostPath);
}

const platform::crypto::Sha256Digest* Manifest::find(std::string_view path) const {
  auto it = digests_.find(std::string(manifestKey(path)));
  return it == digests_.end() ? nullptr : &it->second;
}

}  // namespace fs::async::networking
