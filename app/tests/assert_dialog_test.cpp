/*
 * Drives the assertion dialog through a scripted reporter, so that no window is needed and each
 * answer is known beforehand. An assertion goes from OnAssert to the reporter's Ask, whose answer
 * decides whether the call returns true for abort and whether the same place is asked about again.
 * The reporter keeps the questions and list rows it was given, and the tests compare these with
 * the dialog's own event table. A log tracer counts the warnings for assertions that arrive while
 * a question is open.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/vel/assert_dialog.h"
#include "core/log/log_tracer.h"

namespace {

// Compared with strcmp, so it must match the logged text character for character, spelling
// included.
constexpr char kWarning[] = "Warning! Other ASSERT event occured. All ASSERT events will be temporary ignored!";

// Answers from a script and keeps what it was shown.
class ScriptedReporter : public vel::AssertReporter {
 public:
  // Stores the question as a string before the hook runs, so a hook that changes the caller's
  // buffers cannot alter what was recorded. An exhausted script gives a default answer.
  vel::AssertAnswer Ask(const vel::AssertQuestion& q) override {
    asked.push_back(std::string(q.file) + ":" + std::to_string(q.line) + " " + q.text1 + " " + q.text2);
    if (whileShown) whileShown();
    if (answers.empty()) return {};
    vel::AssertAnswer a = answers.front();
    answers.pop_front();
    return a;
  }
  // Copies the rows into strings, so a test can compare them after the call whatever becomes of
  // the pointers.
  void AskList(const std::vector<const char*>& rows, std::vector<int>* deleted) override {
    shownRows.assign(rows.begin(), rows.end());
    *deleted = deleteRows;
  }

  std::deque<vel::AssertAnswer> answers;
  std::vector<std::string> asked;
  std::vector<std::string> shownRows;
  std::vector<int> deleteRows;
  std::function<void()> whileShown;
};

// Listens to the log for as long as it lives and counts the records that are warnings with exactly
// the expected text.
class WarningCounter : public vel::LogTracer {
 public:
  WarningCounter() { vel::registerLogTracer(this); }
  ~WarningCounter() override { vel::unregisterLogTracer(this); }
  void trace(const vel::LogRecord& r) override {
    // Records may come from a second thread, as in the nested assertion test, so the count is
    // guarded.
    std::lock_guard<std::mutex> hold(lock);
    if (r.level == vel::MSG_WARNING && std::strcmp(r.text, kWarning) == 0) ++count;
  }
  int Count() {
    std::lock_guard<std::mutex> hold(lock);
    return count;
  }

 private:
  std::mutex lock;
  int count = 0;
};

vel::AssertAnswer answer(vel::AssertAnswer::Choice choice, std::uint32_t skip = 0) { return {choice, skip}; }

class AssertDialogTest : public ::testing::Test {
 protected:
  // Repeated calls with the defaults hit one and the same place; a true result means abort.
  bool Hit(const char* file = "game.cpp", int line = 10) { return dialog.OnAssert(2, file, line, "x > 0", "speed"); }

  // Must stay above `dialog`, which is built with a reference to it and is destroyed first.
  ScriptedReporter reporter;
  vel::AssertDialog dialog{reporter};
};

TEST_F(AssertDialogTest, EachChoiceAnswersAsItSays) {
  struct Case {
    vel::AssertAnswer::Choice choice;
    bool abort;
    // Rows expected in the list: the event is already recorded when the question is asked, so
    // kList shows one row.
    std::size_t lists;
  } cases[] = {{vel::AssertAnswer::kAbort, true, 0},
               {vel::AssertAnswer::kNone, true, 0},  // nothing could be shown
               {vel::AssertAnswer::kRetry, false, 0},
               {vel::AssertAnswer::kList, false, 1}};
  for (const Case& c : cases) {
    // A new reporter and dialog for each case, since all cases use the same place and a remembered
    // one would carry over its hits.
    ScriptedReporter r;
    vel::AssertDialog d(r);
    r.answers.push_back(answer(c.choice));
    EXPECT_EQ(d.OnAssert(1, "a.cpp", 3, "t1", "t2"), c.abort);
    EXPECT_EQ(r.asked, std::vector<std::string>{"a.cpp:3 t1 t2"});
    EXPECT_EQ(r.shownRows.size(), c.lists);
  }
}

TEST_F(AssertDialogTest, IgnoreIsForGoodWhileHitsStillCount) {
  reporter.answers.push_back(answer(vel::AssertAnswer::kIgnore));
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(Hit());
  EXPECT_EQ(reporter.asked.size(), 1u);
  ASSERT_EQ(dialog.EventCount(), 1);
  EXPECT_EQ(dialog.EventAt(0).hits, 4);
  dialog.ShowList();
  EXPECT_EQ(reporter.shownRows, std::vector<std::string>{"4\t10\tgame.cpp"});
}

TEST_F(AssertDialogTest, RetrySkipsTheNextOccurrencesAndShowsTheOneAfter) {
  // Hit 1 is asked and skips hits 2, 3 and 4; hit 5 is asked again and skips nothing, so hit 6 is
  // asked too.
  reporter.answers = {answer(vel::AssertAnswer::kRetry, 3), answer(vel::AssertAnswer::kRetry, 0)};
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(Hit());
  EXPECT_EQ(reporter.asked.size(), 2u);  // the first and the fifth
  Hit();
  EXPECT_EQ(reporter.asked.size(), 3u);  // Retry with 0 skips none
}

TEST_F(AssertDialogTest, FileNamesDifferingInCaseAreOnePlace) {
  reporter.answers.push_back(answer(vel::AssertAnswer::kIgnore));
  Hit("Src/Game.CPP", 7);
  Hit("src/game.cpp", 7);
  // Same file but another line, so it is a second place with its own question.
  Hit("src/game.cpp", 8);
  EXPECT_EQ(dialog.EventCount(), 2);
  EXPECT_EQ(dialog.EventAt(0).hits, 2);
  EXPECT_EQ(reporter.asked.size(), 2u);
}

TEST_F(AssertDialogTest, ADeletedEntryComesBackAsANewEvent) {
  reporter.answers = {answer(vel::AssertAnswer::kIgnore), answer(vel::AssertAnswer::kIgnore),
                      answer(vel::AssertAnswer::kIgnore)};
  Hit("a.cpp", 1);
  Hit("b.cpp", 2);
  Hit("a.cpp", 1);
  // This answer takes out a.cpp, although it was hit first and a zero-based count in order of
  // arrival would make row 1 b.cpp.
  reporter.deleteRows = {1};
  dialog.ShowList();
  ASSERT_EQ(dialog.EventCount(), 1);
  EXPECT_STREQ(dialog.EventAt(0).file, "b.cpp");
  // The ignore went away with the entry, so the place is asked about a third time and its hits
  // start again at 1.
  Hit("a.cpp", 1);
  EXPECT_EQ(reporter.asked.size(), 3u);
  ASSERT_EQ(dialog.EventCount(), 2);
  EXPECT_EQ(dialog.EventAt(1).hits, 1);
}

TEST_F(AssertDialogTest, The501stPlaceIsShownButNotRemembered) {
  for (int i = 0; i < vel::AssertDialog::kMaxEvents; ++i) reporter.answers.push_back(answer(vel::AssertAnswer::kIgnore));
  // Each line number is a new place, so this fills the table exactly.
  for (int i = 0; i < vel::AssertDialog::kMaxEvents; ++i) Hit("many.cpp", i);
  reporter.answers = {answer(vel::AssertAnswer::kIgnore), answer(vel::AssertAnswer::kIgnore)};
  EXPECT_FALSE(Hit("late.cpp", 1));
  EXPECT_FALSE(Hit("late.cpp", 1));
  // With no entry to hold the ignore, the second hit of late.cpp is asked about as well, hence the
  // 2 extra questions.
  EXPECT_EQ(reporter.asked.size(), static_cast<std::size_t>(vel::AssertDialog::kMaxEvents) + 2);
  EXPECT_EQ(dialog.EventCount(), vel::AssertDialog::kMaxEvents);
}

TEST_F(AssertDialogTest, AnAssertionWhileTheChoiceIsShownWarnsAndGoesOn) {
  WarningCounter warnings;
  std::vector<bool> results;
  reporter.whileShown = [&] {
    reporter.whileShown = nullptr;
    results.push_back(Hit("nested.cpp", 1));
    std::thread other([&] { results.push_back(Hit("thread.cpp", 2)); });
    // Joined inside the hook, so the question is still open during the thread's assertion, and
    // `results` is never written by two threads at once.
    other.join();
  };
  reporter.answers.push_back(answer(vel::AssertAnswer::kRetry));
  EXPECT_FALSE(Hit());
  EXPECT_EQ(results, (std::vector<bool>{false, false}));
  // One warning for the assertion from the asking thread and one for that from the other thread;
  // neither reaches the reporter.
  EXPECT_EQ(warnings.Count(), 2);
  EXPECT_EQ(reporter.asked.size(), 1u);
  EXPECT_EQ(dialog.EventCount(), 3);  // both places are remembered all the same
}

TEST_F(AssertDialogTest, CallerBuffersChangedAfterTheCallLeaveTheListAlone) {
  char file[32] = "buffer.cpp";
  char text[32] = "first";
  // Overwrites both buffers while the question is open, before the dialog has received its answer.
  reporter.whileShown = [&] {
    std::strcpy(file, "changed.cpp");
    std::strcpy(text, "changed");
  };
  reporter.answers.push_back(answer(vel::AssertAnswer::kIgnore));
  dialog.OnAssert(1, file, 5, text, text);
  EXPECT_EQ(reporter.asked, std::vector<std::string>{"buffer.cpp:5 first first"});
  dialog.ShowList();
  EXPECT_EQ(reporter.shownRows, std::vector<std::string>{"1\t5\tbuffer.cpp"});
  // The ignored place is the copied name's, not the changed buffer's.
  std::strcpy(file, "buffer.cpp");
  EXPECT_FALSE(dialog.OnAssert(1, file, 5, text, text));
  EXPECT_EQ(reporter.asked.size(), 1u);
}

}  // namespace
