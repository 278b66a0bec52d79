#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace fs::async::detail {

// Names of directory entries folded in ASCII, per directory, so that a name
// can be found without regard to letter case. A listing is taken again when
// its directory has changed since (its modification time moved) or when it
// was taken so soon after a change that a later change could share the time.
// Not locked: its owner serialises the calls.
class FoldedDirectoryCache {
 public:
  // The real name of an entry of the open directory dirfd that matches name
  // without regard to case: the exact name when there is such an entry, else
  // the first match in byte order. False when nothing matches.
  bool find(int dirfd, const char* name, std::string* realName) { return lookup(dirfd, name, realName, false); }
  // Whether an entry with exactly this name exists.
  bool hasExact(int dirfd, const char* name) { return lookup(dirfd, name, nullptr, true); }
  // The name on disk of the entry `name` of dirfd: the name itself when the
  // folder takes it (and, with exactCase, holds exactly it), else the match
  // without regard to case. With exactCase such a match is traced and refused.
  // False, with errno ENOENT, when there is none.
  bool resolve(int dirfd, const char* name, bool exactCase, std::string* realName);

  void clear() { listings_.clear(); }

 private:
  struct Entry {
    std::string folded;
    std::string real;
  };
  struct Listing {
    std::int64_t modified = 0;  // ns, the directory's time when listed
    std::int64_t listedAt = 0;  // ns, same clock
    std::vector<Entry> entries;  // sorted by folded, then real
  };
  struct Key {
    dev_t dev;
    ino_t ino;
    bool operator==(const Key& o) const { return dev == o.dev && ino == o.ino; }
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const { return std::hash<std::uint64_t>()(k.ino * 31 + k.dev); }
  };

  bool lookup(int dirfd, const char* name, std::string* realName, bool exactOnly);
  // The listing of dirfd, taken again when the directory changed or when forced;
  // fresh tells whether it was just taken.
  const Listing* listing(int dirfd, bool force, bool* fresh);
  static bool search(const Listing& listing, const std::string& folded, const char* name, std::string* realName,
                     bool exactOnly);

  std::unordered_map<Key, Listing, KeyHash> listings_;
};

}  // namespace fs::async::detail
