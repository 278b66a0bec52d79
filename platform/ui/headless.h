#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/ui.h"

// The headless back end: widgets in memory, time that moves when the test says,
// and modal dialogs that answer from a queue. The same user actions drive the
// GTK back end's widgets, so a test can say what a user does in either.
namespace platform::ui::headless {

// Selects the headless back end; false when another one already runs.
bool start();

// What a modal dialog does while it runs: the action gets the dialog and acts
// on it (clicks, typing, time); when the dialog has not ended afterwards,
// runModal answers -1.
using ModalAction = std::function<void(Widget dialog)>;
void queueModal(ModalAction action);
void queueMessageBox(int answer);
// A file dialog's answer: empty paths cancel. For a save dialog the path is
// what the user typed, before the default extension.
void queueFile(const std::vector<std::string>& paths, int filterIndex);
void queueColour(bool ok, Colour colour);
void queueFolder(bool ok, const std::string& folder);
// A popup menu's answer: the command of the entry picked, 0 to dismiss it.
// Picking a command the menu does not offer, or one greyed, dismisses it too.
void queuePopup(int command);
// Answers still queued (a test checks that its dialogs consumed them).
int pendingAnswers();
void clearAnswers();

// The last requests the standard dialogs were shown with.
const FileRequest& lastFileRequest();
const std::string& lastMessageBoxText();
// The last popup menu shown and where.
const std::vector<MenuEntry>& lastPopup();
Point lastPopupPoint();

// The beeps so far.
int beepCount();

// Advances the clock by the milliseconds, firing the timers that come due in order.
void advance(unsigned milliseconds);

}  // namespace platform::ui::headless

namespace platform::ui {

// User actions, for either back end: they change the widget as a user would and
// send the notifications that follow.
void userClick(Widget w);
void userType(Widget w, const std::string& text);
void userSelect(Widget w, int index);
void userSelectRow(Widget w, int row);
// Clicks the check box of a list view row (kCheckBoxes).
void userCheckRow(Widget w, int row);
// Drags a track bar's thumb to pos.
void userSlide(Widget w, int pos);
// Presses an up-down's upper (delta 1) or lower (delta -1) arrow.
void userSpin(Widget w, int delta);
void userKey(Widget w, std::uint32_t virtualKey, bool down);
void userMouse(Widget w, EventType type, int button, int x, int y, std::uint32_t keys = 0);
// Asks for the widget's context menu at the screen point (-1, -1: from the
// keyboard); the parents hear of it in turn until one handles it.
void userContextMenu(Widget w, int x, int y);
void userResize(Widget w, int width, int height, int sizeType);
void userWheel(Widget w, int delta);
void userScroll(Widget w, Bar bar, int request, int pos);

}  // namespace platform::ui
