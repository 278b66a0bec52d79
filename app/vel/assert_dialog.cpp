/*
 * Decides what happens when an assertion fails: it remembers the place, asks the user through a
 * reporter and turns the answer into abort or continue. OnAssert first applies what was chosen
 * earlier for that place and asks only if nothing there says to go on. The lock guards the list of
 * places but is released while a question or the list is on screen; shown_ then keeps a second one
 * from opening. The default reporter runs a separate process and reads its textual answer.
 */
#include "app/vel/assert_dialog.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/cstl/strings.h"
#include "core/log/log_sink.h"
#include "platform/crash/reporter.h"

namespace vel {

namespace {

constexpr char kOtherAssertWarning[] =
    "Warning! Other ASSERT event occured. All ASSERT events will be temporary ignored!";

// Starts the reporter process for each question.
class ProcessAssertReporter : public AssertReporter {
 public:
  AssertAnswer Ask(const AssertQuestion& q) override {
    // An empty answer means kNone, which OnAssert treats like abort, so a reporter that cannot
    // start does not let the failure pass unseen.
    if (!platform::crash::prepareReporter()) return {};
    std::string line = std::to_string(q.line);
    std::string level = std::to_string(q.level);
    const char* args[] = {q.file, line.c_str(), level.c_str(), q.text1, q.text2};
    char answer[platform::crash::kReporterAnswerCapacity];
    if (!platform::crash::runReporter("assert", args, 5, answer, sizeof answer)) return {};
    return parseAnswer(answer);
  }

  void AskList(const std::vector<const char*>& rows, std::vector<int>* deleted) override {
    if (!platform::crash::prepareReporter()) return;
    // Rows beyond the reporter's argument limit are left out, and the range check below refuses
    // numbers past those sent.
    int count = static_cast<int>(std::min<std::size_t>(rows.size(), platform::crash::kReporterMaxArgs));
    char answer[platform::crash::kReporterAnswerCapacity];
    if (!platform::crash::runReporter("assert-list", rows.data(), count, answer, sizeof answer)) return;
    if (std::strncmp(answer, "delete", 6) != 0) return;
    // Reads the row numbers after the word: "delete 2 5" yields 2 and 5. strtol leaves end at p
    // when no number follows, which ends the loop on trailing text.
    for (char* p = answer + 6; *p;) {
      char* end;
      long row = std::strtol(p, &end, 10);
      if (end == p) break;
      if (row >= 1 && row <= count) deleted->push_back(static_cast<int>(row));
      p = end;
    }
  }

 private:
  // A text that matches no known word leaves the choice at kNone, which leads to an abort.
  static AssertAnswer parseAnswer(const char* answer) {
    AssertAnswer a;
    if (!std::strcmp(answer, "abort")) a.choice = AssertAnswer::kAbort;
    if (!std::strcmp(answer, "ignore")) a.choice = AssertAnswer::kIgnore;
    if (!std::strcmp(answer, "list")) a.choice = AssertAnswer::kList;
    if (!std::strncmp(answer, "retry", 5)) {
      a.choice = AssertAnswer::kRetry;
      // The number field's unsigned reading: what is no number counts as 0.
      a.skip = static_cast<std::uint32_t>(std::strtoul(answer + 5, nullptr, 10));
    }
    return a;
  }
};

}  // namespace

AssertReporter& processAssertReporter() {
  static ProcessAssertReporter reporter;
  return reporter;
}

// Callers must hold lock_, since another thread could otherwise change the list during the search.
int AssertDialog::Find(const char* file, int line) const {
  for (int i = 0; i < eventCount_; ++i)
    if (events_[i].line == line && strcasecmp(events_[i].file, file) == 0) return i;
  return -1;
}

bool AssertDialog::OnAssert(int level, const char* file, int line, const char* text1, const char* text2) {
  if (!file) file = "";
  std::unique_lock<std::recursive_mutex> hold(lock_);
  int index = Find(file, line);
  if (index >= 0) {
    Event& e = events_[index];
    // Counted before the skip tests, so ignored and skipped occurrences still show in the list.
    ++e.hits;
    if (e.skip == -1) return false;
    // After a Retry with 2, the next two hits return here, taking skip from 2 to 1 to 0, and the
    // third one asks again.
    if (e.skip > 0) {
      --e.skip;
      return false;
    }
  } else if (eventCount_ < kMaxEvents) {
    Event& e = events_[eventCount_++];
    cstl::copyStringBounded(e.file, file, sizeof e.file);
    e.line = line;
    e.skip = 0;
    e.hits = 1;
  }
  // A new place has been recorded by now even if its question is suppressed. With the list full, a
  // place is not recorded and index stays -1, so it is asked about each time.
  if (shown_) {
    logSink(MSG_WARNING, nullptr, kOtherAssertWarning);
    return false;
  }
  // Set under the lock, this makes the current thread the only one to use the three text copies
  // until it is cleared, so the question can point at them while unlocked.
  shown_ = true;
  cstl::copyStringBounded(file_, file, sizeof file_);
  cstl::copyStringBounded(text1_, text1 ? text1 : "", sizeof text1_);
  cstl::copyStringBounded(text2_, text2 ? text2 : "", sizeof text2_);
  AssertQuestion question{level, file_, line, text1_, text2_};
  // Holding the lock during the question would block other asserting threads until the user
  // answers, instead of letting them log the warning and go on.
  hold.unlock();
  AssertAnswer answer = reporter_.Ask(question);
  hold.lock();
  shown_ = false;
  // The list may have changed while the choice was shown: find the place anew.
  index = Find(file_, line);
  switch (answer.choice) {
    case AssertAnswer::kNone:
    case AssertAnswer::kAbort:
      return true;
    case AssertAnswer::kRetry:
      // The mask keeps the count from turning negative: 0xFFFFFFFF becomes 0x7FFFFFFF rather than
      // -1, which would mean ignored for good.
      if (index >= 0) events_[index].skip = static_cast<std::int32_t>(answer.skip & 0x7FFFFFFF);
      return false;
    case AssertAnswer::kIgnore:
      if (index >= 0) events_[index].skip = -1;
      return false;
    case AssertAnswer::kList:
      // shown_ is already false here, as ShowList needs. The lock must go too: it is recursive, so
      // ShowList's own unlock would leave this outer hold in place while the list is open.
      hold.unlock();
      ShowList();
      return false;
  }
  return false;
}

void AssertDialog::ShowList() {
  std::unique_lock<std::recursive_mutex> hold(lock_);
  if (shown_) {
    logSink(MSG_WARNING, nullptr, kOtherAssertWarning);
    return;
  }
  shown_ = true;
  std::vector<std::string> texts;
  for (int i = 0; i < eventCount_; ++i)
    texts.push_back(std::to_string(events_[i].hits) + "\t" + std::to_string(events_[i].line) + "\t" + events_[i].file);
  hold.unlock();
  // The pointers are taken only after texts is complete, because a growing vector may move its
  // strings.
  std::vector<const char*> rows;
  for (const std::string& t : texts) rows.push_back(t.c_str());
  std::vector<int> deleted;
  reporter_.AskList(rows, &deleted);
  hold.lock();
  shown_ = false;
  // The rows name the places as they stood when shown; an assertion meanwhile only adds at the end.
  std::vector<bool> drop(static_cast<std::size_t>(eventCount_), false);
  for (int row : deleted)
    if (row >= 1 && row <= static_cast<int>(texts.size())) drop[static_cast<std::size_t>(row - 1)] = true;
  // Moves the survivors forward in order: with row 2 of 4 dropped, entries 1, 3 and 4 end up in
  // the first three slots. A deleted place counts as new at its next failure and is asked about
  // again.
  int kept = 0;
  for (int i = 0; i < eventCount_; ++i)
    if (!drop[static_cast<std::size_t>(i)]) events_[kept++] = events_[i];
  eventCount_ = kept;
}

int AssertDialog::EventCount() const {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  return eventCount_;
}

// Returns a copy, so the caller can read it without the lock; an index out of range gives a zeroed
// event.
AssertDialog::Event AssertDialog::EventAt(int index) const {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (index < 0 || index >= eventCount_) return Event{};
  return events_[index];
}

}  // namespace vel
