// The window of "spline show" as a user works in it, on the headless back end.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "math/curve/curve.h"
#include "platform/ui/headless.h"
#include "setup/toolkit/spline_viewer.h"
#include "setup/toolkit/spline_viewer_window.h"
#include "tools/spline/show_window.h"

namespace {

namespace ui = platform::ui;
using spline_tool::ShowWindow;

constexpr int kYes = 6, kNo = 7, kCancel = 2;

// Each test drives a real ShowWindow over a two-key curve. The save callback writes nothing: it
// counts its calls in saves and answers saveWorks, so a test can make saving fail.
class ShowWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ui::headless::start());
    open();
  }
  void TearDown() override { shut(); }

  void open() {
    c = curve::create(curve::kLinear, 0, 0);
    for (float t : {0.0f, 1.0f}) {
      curve::Key k{curve::kSegmentCurve, t, t};
      curve::insertKey(c, &k, -1);
    }
    window = std::make_unique<ShowWindow>(c, "a.spl", 200, 150, [this](const curve::Curve*) {
      ++saves;
      return saveWorks;
    });
    ASSERT_TRUE(window->made());
  }
  // The window goes before the curve it was given. Answers and counters are reset too, so that
  // open can follow within the same test.
  void shut() {
    window.reset();
    curve::destroy(c);
    c = nullptr;
    ui::headless::clearAnswers();
    saves = 0;
    saveWorks = true;
  }

  // What the viewer tells the window when the user moves a key.
  void edit() {
    // The event carries only the address of n, so n has to live until ui::send returns.
    wcc::SPLINE_NOTIFY n{};
    n.code = wcc::kNotifyChanged;
    ui::Event e;
    e.type = ui::EventType::User;
    e.source = window->viewer();
    e.message = wcc::SVM_NOTIFY;
    e.lParam = reinterpret_cast<std::int64_t>(&n);
    ui::send(window->dialog(), e);
  }
  void clickSave() {
    ui::Event e;
    e.type = ui::EventType::Command;
    e.id = ShowWindow::kSaveId;
    ui::send(window->dialog(), e);
  }
  // Closes the window the way its title bar does; the result of the modal run.
  int close() {
    // The queued function runs inside the modal loop. The result is 0 when the window ended the
    // loop itself and -1 when it refused to close.
    ui::headless::queueModal([](ui::Widget dialog) {
      ui::Event e;
      e.type = ui::EventType::Close;
      ui::send(dialog, e);
    });
    return ui::runModal(window->dialog());
  }
  std::string title() const { return ui::text(window->dialog()); }

  curve::Curve* c = nullptr;
  std::unique_ptr<ShowWindow> window;
  int saves = 0;
  bool saveWorks = true;
};

TEST_F(ShowWindowTest, TheTitleFollowsEditsAfterASave) {
  EXPECT_EQ(title(), "Spline");
  clickSave();
  EXPECT_EQ(title(), "Spline (saved)");
  edit();
  EXPECT_EQ(title(), "Spline (not saved)");
  clickSave();
  EXPECT_EQ(title(), "Spline (saved)");
  // No edit comes between the good save and the failing one, so only the failure can turn the
  // title back to "not saved".
  saveWorks = false;
  clickSave();
  EXPECT_EQ(title(), "Spline (not saved)");
  EXPECT_EQ(saves, 3);
}

TEST_F(ShowWindowTest, ClosingWithoutChangesAsksNothing) {
  EXPECT_EQ(close(), 0);
  EXPECT_EQ(ui::headless::pendingAnswers(), 0);
  EXPECT_EQ(saves, 0);
}

TEST_F(ShowWindowTest, ClosingWithChangesAsksFirst) {
  struct Case {
    const char* what;
    int answer;
    bool saveWorks;
    bool closes;
    int saves;
  } cases[] = {
      {"cancel keeps it open", kCancel, true, false, 0},
      {"a failed save keeps it open", kYes, false, false, 1},
      {"no closes without saving", kNo, true, true, 0},
      {"yes saves and closes", kYes, true, true, 1},
  };
  for (const Case& k : cases) {
    // SetUp has already opened a window, so each case first drops the previous one. saveWorks is
    // set after shut, which would put it back to true.
    shut();
    open();
    edit();
    saveWorks = k.saveWorks;
    // Cancel is 2, which the window treats like any answer other than 6 and 7: it stays open
    // without saving.
    ui::headless::queueMessageBox(k.answer);
    EXPECT_EQ(close(), k.closes ? 0 : -1) << k.what;
    EXPECT_NE(ui::headless::lastMessageBoxText().find("a.spl"), std::string::npos) << k.what;
    EXPECT_EQ(saves, k.saves) << k.what;
    // A queued answer left over would mean that the question was never asked.
    EXPECT_EQ(ui::headless::pendingAnswers(), 0) << k.what;
  }
}

}  // namespace
