/*
 * Turns the platform's key states into one channel per key. A table indexed by key code holds each
 * key's channel, with 0 for none. It is built from a fixed list plus the three right-hand
 * modifiers, whose place depends on the separation settings, so changing one of those rebuilds it.
 * ProcessFrame moves current_ to previous_, reads the keys through the table, then applies
 * suppression and scaling; getTransition compares the two arrays.
 */
#include "input/inp/device_keyboard.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/input/input.h"

namespace inp {

namespace {

struct KeyChannel {
  std::uint8_t code;
  std::uint8_t channel;
};

// Channels of the keys that are always where they are; the right-hand
// modifiers are placed by buildKeyTable.
constexpr KeyChannel kKeyChannels[] = {
    {0x01, 1},   {0x3B, 2},   {0x3C, 3},   {0x3D, 4},   {0x3E, 5},   {0x3F, 6},   {0x40, 7},   {0x41, 8},
    {0x42, 9},   {0x43, 10},  {0x44, 11},  {0x57, 12},  {0x58, 13},  {0xB7, 14},  {0x46, 15},  {0xC5, 16},
    {0x29, 17},  {0x02, 18},  {0x03, 19},  {0x04, 20},  {0x05, 21},  {0x06, 22},  {0x07, 23},  {0x08, 24},
    {0x09, 25},  {0x0A, 26},  {0x0B, 27},  {0x0C, 28},  {0x0D, 29},  {0x0E, 30},  {0x0F, 31},  {0x10, 32},
    {0x11, 33},  {0x12, 34},  {0x13, 35},  {0x14, 36},  {0x15, 37},  {0x16, 38},  {0x17, 39},  {0x18, 40},
    {0x19, 41},  {0x1A, 42},  {0x1B, 43},  {0x2B, 44},  {0x56, 44},  {0x3A, 45},  {0x1E, 46},  {0x1F, 47},
    {0x20, 48},  {0x21, 49},  {0x22, 50},  {0x23, 51},  {0x24, 52},  {0x25, 53},  {0x26, 54},  {0x27, 55},
    {0x28, 56},  {0x1C, 57},  {0x2A, 58},  {0x2C, 59},  {0x2D, 60},  {0x2E, 61},  {0x2F, 62},  {0x30, 63},
    {0x31, 64},  {0x32, 65},  {0x33, 66},  {0x34, 67},  {0x35, 68},  {0x1D, 70},  {0xDB, 71},  {0x38, 72},
    {0x39, 73},  {0xDC, 75},  {0xDD, 76},  {0xD2, 78},  {0xD3, 79},  {0xC7, 80},  {0xCF, 81},  {0xC9, 82},
    {0xD1, 83},  {0xCB, 84},  {0xCD, 85},  {0xC8, 86},  {0xD0, 87},  {0x45, 88},  {0x4F, 89},  {0x50, 90},
    {0x51, 91},  {0x4B, 92},  {0x4C, 93},  {0x4D, 94},  {0x47, 95},  {0x48, 96},  {0x49, 97},  {0x52, 98},
    {0x53, 99},  {0x9C, 100}, {0x4E, 101}, {0x4A, 102}, {0x37, 103}, {0xB5, 104},
};

constexpr std::uint8_t kRightShiftKey = 0x36;
constexpr std::uint8_t kRightControlKey = 0x9D;
constexpr std::uint8_t kRightAltKey = 0xB8;
constexpr std::int32_t kShiftChannel = 58, kRightShiftChannel = 69;
constexpr std::int32_t kControlChannel = 70, kRightControlChannel = 77;
constexpr std::int32_t kAltChannel = 72, kRightAltChannel = 74;

// Shared by every keyboard, valid until the next call.
char gNameBuffer[64];

}  // namespace

// Needs no device object and so ignores the separation settings: 0x36 gives 58 here even when a
// keyboard places it on 69.
std::int32_t keyboardChannelOfKey(std::uint8_t code) {
  if (code == kRightShiftKey) return kShiftChannel;
  if (code == kRightControlKey) return kControlChannel;
  if (code == kRightAltKey) return kAltChannel;
  for (const KeyChannel& k : kKeyChannels)
    if (k.code == code) return k.channel;
  return 0;
}

DeviceKeyboard::DeviceKeyboard(DeviceList* list) : Device(list, kKeyboardChannels) { buildKeyTable(); }

const char* DeviceKeyboard::getName() const { return "Keyboard"; }

// Clearing first makes unlisted codes map to 0. Codes may share a channel: 0x2B and 0x56 both lead
// to 44.
void DeviceKeyboard::buildKeyTable() {
  std::memset(keyTable_, 0, sizeof keyTable_);
  for (const KeyChannel& k : kKeyChannels) keyTable_[k.code] = k.channel;
  // Without separation the right key shares the left key's channel, so holding either one turns it
  // on.
  keyTable_[kRightShiftKey] = rightShift_ ? kRightShiftChannel : kShiftChannel;
  keyTable_[kRightControlKey] = rightControl_ ? kRightControlChannel : kControlChannel;
  keyTable_[kRightAltKey] = rightAlt_ ? kRightAltChannel : kAltChannel;
}

void DeviceKeyboard::setKeyboardOption(bool on) {
  keyboardOption_ = on;
  buildKeyTable();
}

void DeviceKeyboard::setRightShiftSeparate(bool on) {
  rightShift_ = on;
  buildKeyTable();
}

void DeviceKeyboard::setRightAltSeparate(bool on) {
  rightAlt_ = on;
  buildKeyTable();
}

void DeviceKeyboard::setRightControlSeparate(bool on) {
  rightControl_ = on;
  buildKeyTable();
}

bool DeviceKeyboard::setAcquired(bool on) {
  // Presses made while the keyboard was let go are not the game's.
  if (on) platform::input::discardKeyPresses();
  // The next ProcessFrame copies these zeros to previous_, so a key held before the keyboard was
  // let go does not count as already down.
  if (!on) std::memset(current_, 0, sizeof current_);
  return true;
}

void DeviceKeyboard::ProcessFrame(std::int32_t) {
  std::memcpy(previous_, current_, sizeof current_);
  std::memset(current_, 0, sizeof current_);
  platform::input::KeyboardRead read;
  platform::input::readKeyboard(&read);
  // Bit 0x80 marks a key that is down. Codes without a channel are skipped, which keeps channel 0
  // at rest.
  for (int code = 0; code < platform::input::kKeyCodeCount; ++code)
    if ((read.down[code] & 0x80) && keyTable_[code]) current_[keyTable_[code]] = 1.0f;
  // With sync on, a listed press counts as down for this frame even if the key state no longer
  // shows it, so a quick tap between two frames is not lost.
  if (sync_)
    for (int i = 0; i < read.pressCount; ++i)
      if (std::int32_t channel = keyTable_[read.presses[i]]) current_[channel] = 1.0f;
  // A release distance of 0 ends the hold on any change, which for a held key means letting go,
  // from 1 to 0.
  suppressedCount_ =
      detail::applySuppression(current_, previous_, suppressed_, kKeyboardChannels, suppressedCount_, 0.0f);
  applyScale(current_, kKeyboardChannels);
}

// Takes the state of the last ProcessFrame without reading the keys again; the blanking starts
// with the next one.
void DeviceKeyboard::suppressHeld() {
  std::memcpy(suppressed_, current_, sizeof current_);
  suppressedCount_ = 0;
  for (float v : suppressed_)
    if (std::fabs(v) >= kChannelEpsilon) ++suppressedCount_;
}

std::uint32_t DeviceKeyboard::getTransition(std::int32_t channel) const {
  // Channel 0 is not a key, so it has no transitions.
  if (channel < 1 || channel >= kKeyboardChannels) return 0;
  return detail::digitalTransition(current_[channel], previous_[channel]);
}

const char* DeviceKeyboard::getChannelName(std::int32_t channel) {
  const char* side = nullptr;
  const char* what = nullptr;
  if (channel >= 2 && channel <= 13) {
    // Channel 2 is F1 and channel 13 is F12.
    std::snprintf(gNameBuffer, sizeof gNameBuffer, "F%d", channel - 1);
    return gNameBuffer;
  }
  if (channel == kShiftChannel || channel == kRightShiftChannel) {
    what = "Shift";
    // Without separation the side is empty, and both channels carry the plain name.
    side = rightShift_ ? (channel == kShiftChannel ? "Left " : "Right ") : "";
  } else if (channel == kControlChannel || channel == kRightControlChannel) {
    what = "Ctrl";
    side = rightControl_ ? (channel == kControlChannel ? "Left " : "Right ") : "";
  } else if (channel == kAltChannel || channel == kRightAltChannel) {
    what = "Alt";
    side = rightAlt_ ? (channel == kAltChannel ? "Left " : "Right ") : "";
  }
  if (what) {
    std::snprintf(gNameBuffer, sizeof gNameBuffer, "%s%s", side, what);
    return gNameBuffer;
  }
  // The name stays empty when no key leads to the channel.
  gNameBuffer[0] = '\0';
  for (int code = 0; code < platform::input::kKeyCodeCount; ++code) {
    // Unmapped codes hold 0, so channel 0 would otherwise match the first of them. Where codes
    // share a channel the lowest one names it: 44 is named after 0x2B.
    if (keyTable_[code] != channel || channel == 0) continue;
    std::snprintf(gNameBuffer, sizeof gNameBuffer, "%s", platform::input::keyCodeName(static_cast<std::uint8_t>(code)));
    break;
  }
  return gNameBuffer;
}

}  // namespace inp
