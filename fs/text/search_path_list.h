#pragma once

namespace fs {

// The folders searched for include files: 50 slots, each empty or holding its
// own copy of a folder path.
class SEARCH_PATH_LIST {
 public:
  static constexpr int kSlots = 50;
  static constexpr int kPathCapacity = 260;

  SEARCH_PATH_LIST() = default;
  SEARCH_PATH_LIST(const SEARCH_PATH_LIST& other);
  SEARCH_PATH_LIST& operator=(const SEARCH_PATH_LIST& other);
  ~SEARCH_PATH_LIST();

  // The slot taken, or -1 for null, a full list or no memory.
  int Add(const char* path);
  bool Remove(int index);
  bool RemovePath(const char* path);
  // The first slot of the path, letter case aside; -1 when absent.
  int Find(const char* path) const;
  // The n-th path in slot order, empty slots left out.
  const char* GetAt(int n) const;
  int Count() const;
  // The first folder holding name, else name itself when asked and it
  // exists; out holds kPathCapacity characters.
  bool FindFile(char* out, const char* name, bool tryNameItself) const;
  bool operator==(const SEARCH_PATH_LIST& other) const;

 private:
  void clear();

  char* slots_[kSlots] = {};
};

}  // namespace fs
