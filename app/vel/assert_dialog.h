#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace vel {

// What the reporter of a failed assertion answers.
struct AssertAnswer {
  enum Choice { kNone, kAbort, kRetry, kIgnore, kList };
  Choice choice = kNone;  // kNone: nothing could be shown
  std::uint32_t skip = 0;  // Retry: the occurrences to skip
};

struct AssertQuestion {
  int level;
  const char* file;
  int line;
  const char* text1;
  const char* text2;
};

// Shows the choices; the process reporter by default, a script in tests.
class AssertReporter {
 public:
  virtual ~AssertReporter() = default;
  virtual AssertAnswer Ask(const AssertQuestion& question) = 0;
  // The list's rows ("hits\tline\tfile"); fills the rows to delete, numbered from 1.
  virtual void AskList(const std::vector<const char*>& rows, std::vector<int>* deleted) = 0;
};

AssertReporter& processAssertReporter();

// The answer to failed assertions: remembers each place (file name, letter
// case aside, and line) with its hit count, shows the choices Abort, Retry
// (skip the next occurrences), Ignore (this place for good) and the list of
// places, where entries can be deleted. Any thread may assert; while a choice
// is shown every other assertion logs a warning and goes on.
class AssertDialog {
 public:
  static constexpr int kMaxEvents = 500;
  static constexpr int kFileCapacity = 360;
  static constexpr int kTextCapacity = 520;

  explicit AssertDialog(AssertReporter& reporter = processAssertReporter()) : reporter_(reporter) {}

  // True when the caller is to abort.
  bool OnAssert(int level, const char* file, int line, const char* text1, const char* text2);
  void ShowList();

  struct Event {
    char file[kFileCapacity];
    int line;
    std::int32_t skip;  // -1 ignored for good, 0 ask, n skip the next n
    std::int32_t hits;
  };
  int EventCount() const;
  Event EventAt(int index) const;

 private:
  int Find(const char* file, int line) const;

  AssertReporter& reporter_;
  mutable std::recursive_mutex lock_;
  bool shown_ = false;
  // Copies of the assertion being shown: the caller's texts may change meanwhile.
  char file_[kFileCapacity] = {};
  char text1_[kTextCapacity] = {};
  char text2_[kTextCapacity] = {};
  Event events_[kMaxEvents];
  int eventCount_ = 0;
};

}  // namespace vel
