#pragma once

#include <string>

#include "fs/async/folded_directory_cache.h"

namespace fs::detail {

// An entry below a root: the open folder that holds it and its name there.
struct Entry {
  Entry() = default;
  Entry(const Entry&) = delete;
  Entry& operator=(const Entry&) = delete;
  ~Entry();

  int dir = -1;      // owned
  std::string name;  // as on disk when it exists, else as asked
  bool exists = false;
};

// Finds names below a host folder one component at a time, beneath the
// folder's descriptor: letter case is ignored (or, with exactCase, must
// match), ".." and symbolic links are refused, so nothing it answers lies
// outside the folder. Not locked: the file system runs on one thread.
class RootWalker {
 public:
  RootWalker(const char* root, bool exactCase);
  ~RootWalker();
  RootWalker(const RootWalker&) = delete;
  RootWalker& operator=(const RootWalker&) = delete;

  bool valid() const { return rootFd_ >= 0; }
  int rootFd() const { return rootFd_; }
  bool exactCase() const { return exactCase_; }

  // rest is the path below the root ("" or "/" is the root itself, as the
  // entry "." of the root). The folders on the way must exist; the last
  // component need not. Answers an FS_ERROR code.
  int resolve(const char* rest, Entry* out);
  // An open descriptor of the folder named by rest, or -1 with the code in *error.
  int openFolder(const char* rest, int* error);

 private:
  int rootFd_;
  bool exactCase_;
  async::detail::FoldedDirectoryCache names_;
};

}  // namespace fs::detail
