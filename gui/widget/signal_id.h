#pragma once

#include <cstdint>

// The ids of widget signals, under the names the script layer sees.
namespace widget::gui {

enum SignalId : std::int32_t {
  wstNone = 0,
  wstClicked = 1,
  wstPressed = 2,
  wstReleased = 3,
  wstAnimationStarted = 4,
  wstAnimationStopped = 5,
  wstStartAnimation = 6,
  wstStopAnimation = 7,
  wstInputChar = 8,
  wstFocusIn = 9,
  wstFocusOut = 10,
  wstLockFocus = 11,
  wstUnLockFocus = 12,
  wstData = 13,
  wstReset = 14,
  wstCreated = 15,
  wstDestroyed = 16,
  wstShow = 17,
  wstHide = 18,
  wstAnimationInterrupted = 19,
  wstNavUpPressed = 20,
  wstNavDownPressed = 21,
  wstNavLeftPressed = 22,
  wstNavRightPressed = 23,
  wstNavEnterPressed = 24,
  wstNavEscPressed = 25,
  wstFireEvent = 26,
  wstUserDefined = 27,
  wstLast = 28
};

// The id of a signal or slot name of a UI file's connections, without regard
// to letter case; a name the table lacks is wstUserDefined.
SignalId signalIdOfName(const char* name);

}  // namespace widget::gui
