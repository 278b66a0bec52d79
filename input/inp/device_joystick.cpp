/*
 * Polls one game controller per frame and spreads its axes, sliders, hats and buttons over the
 * channel array. ProcessFrame keeps the last frame in previous_, fills current_ from zero, then
 * blanks suppressed channels and scales the result. A wheel takes its own path for axes and
 * buttons; other types get two sticks with a radial dead zone. getTransition compares the two
 * arrays, so it describes the latest ProcessFrame. The object owns the joystick it was given and
 * closes it when destroyed.
 */
#include "input/inp/device_joystick.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/input/input.h"

namespace inp {

namespace pin = platform::input;

namespace {

constexpr float kAxisScale = 0.0001f;
constexpr float kAxisRange = 10000.0f;
constexpr float kHalfScale = 0.00005f;
// The narrow gap around 0.5 leaves both halves at 0 when the slider is centred.
constexpr float kSliderUpper = 0.50001f;
// Below this the lower half of a slider is driven: the mirror of the upper half.
constexpr float kSliderLower = 0.49999f;
constexpr float kHatEpsilon = 0.0001f;
// Turns hundredths of a degree into radians.
constexpr float kHatAngleScale = 0.01f * 0.017453292f;
constexpr float kSuppressRelease = 0.2f;
constexpr float kPressLevel = 0.4f;
constexpr float kReleaseLevel = 0.35f;
// Channels 0-74 are read and scaled; 75 only mirrors the wheel's X.
constexpr std::int32_t kProcessedChannels = 75;
constexpr std::int32_t kFirstAnalog = 23, kLastAnalog = 46;
constexpr int kIdleButtons = 20;

enum Axis { kX = 0, kY, kZ, kRx, kRy, kRz };

// Negative and positive channels of each axis.
constexpr std::int32_t kAxisChannels[pin::kAxisCount][2] = {{23, 24}, {25, 26}, {29, 30},
                                                            {39, 40}, {37, 38}, {31, 32}};

// Shared by all joysticks, so a name formatted here lasts only until the next one.
char gNameBuffer[96];

// Writes just one channel of the pair, so both must have been zeroed beforehand.
void splitAxis(float* channels, Axis axis, float value) {
  if (value < 0.0f)
    channels[kAxisChannels[axis][0]] = -value;
  else
    channels[kAxisChannels[axis][1]] = value;
}

// The radial dead zone of a stick of two axes, on the 10000 scale.
void stick(float* channels, Axis first, Axis second, std::int32_t a, std::int32_t b, std::int32_t deadZone) {
  // ProcessFrame has already written these axes without a dead zone. Clearing them drops those
  // values when the stick lies inside it.
  channels[kAxisChannels[first][0]] = channels[kAxisChannels[first][1]] = 0.0f;
  channels[kAxisChannels[second][0]] = channels[kAxisChannels[second][1]] = 0.0f;
  float length = std::sqrt(static_cast<float>(a) * a + static_cast<float>(b) * b);
  float d = static_cast<float>(deadZone);
  // Equality returns as well, so a centred stick with a dead zone of 0 never reaches the division
  // by length.
  if (length <= d) return;
  // Travel beyond the dead zone is stretched back to 0..1: with a dead zone of 2000, a length of
  // 6000 gives 0.5. The cap holds a corner position of 10000 by 10000 to a length of 1, about 0.71
  // on each axis.
  float scale = (std::fmin(length, kAxisRange) - d) / (kAxisRange - d);
  splitAxis(channels, first, a / length * scale);
  splitAxis(channels, second, b / length * scale);
}

void driving(float* c, const pin::JoystickState& s, bool idle) {
  // Before the first input the axes are all 0, which would put channels 72 and 73 at 0.5. Taking
  // 10000 instead makes both read 0.
  float r = idle ? kAxisRange : static_cast<float>(s.axes[kRz]);
  float y = idle ? kAxisRange : static_cast<float>(s.axes[kY]);
  c[70] = r < 0 ? -r * kAxisScale : 0.0f;
  c[71] = r > 0 ? r * kAxisScale : 0.0f;
  c[72] = (kAxisRange - r) * kHalfScale;
  c[73] = (kAxisRange - y) * kHalfScale;
  float x = static_cast<float>(s.axes[kX]);
  if (x < 0) c[23] = -x * kAxisScale;
  if (x > 0) c[24] = x * kAxisScale;
  c[74] = c[23];
  c[75] = c[24];
}

// Only sliders the device has drive their lower halves: a missing one reads 0,
// which would otherwise hold its lower half fully on.
void sliders(float* c, const pin::JoystickState& s) {
  for (int i = 0; i < s.sliderCount; ++i) {
    float v = static_cast<float>(s.sliders[i]) * kAxisScale;
    // The whole travel goes to one channel and each half to its own: a reading of 0.75 puts 0.5 on
    // the upper half, 0.25 puts 0.5 on the lower half.
    c[41 + i] = v;
    if (v > kSliderUpper) c[44 + 2 * i] = (v - 0.5f) * 2.0f;
    if (v < kSliderLower) c[43 + 2 * i] = (0.5f - v) * 2.0f;
  }
}

void hats(float* c, const pin::JoystickState& s) {
  for (int h = 0; h < pin::kHatCount; ++h) {
    // A low word of 0xFFFF means the hat is centred.
    if ((s.hats[h] & 0xFFFF) == 0xFFFF) continue;
    float angle = static_cast<float>(s.hats[h]) * kHatAngleScale;
    float sine = std::sin(angle), cosine = std::cos(angle);
    float* hat = c + 47 + 4 * h;
    // Up is angle 0 and right is 90 degrees, so 4500 turns on right and up together. The epsilon
    // keeps rounding at 9000 from adding up or down.
    if (sine < -kHatEpsilon) hat[0] = 1.0f;
    if (sine > kHatEpsilon) hat[1] = 1.0f;
    if (cosine > kHatEpsilon) hat[2] = 1.0f;
    if (cosine < -kHatEpsilon) hat[3] = 1.0f;
  }
}

void buttons(float* c, const pin::JoystickState& s, bool isDriving) {
  if (!isDriving) {
    for (int j = 1; j <= 20; ++j) c[j] = s.buttons[j - 1];
    return;
  }
  // A wheel's face buttons come reversed, and its extra buttons double the first ones.
  for (int j = 1; j <= 4; ++j) c[j] = s.buttons[4 - j];
  for (int j = 5; j <= 20; ++j) c[j] = s.buttons[j - 1];
  // Pairs of button index and channel. They only switch a channel on, and must follow the plain
  // copies, which would otherwise overwrite them.
  const int extra[][2] = {{15, 1}, {18, 2}, {17, 3}, {16, 4}, {22, 9}, {21, 10}};
  for (const auto& e : extra)
    if (s.buttons[e[0]] > 0.0f) c[e[1]] = 1.0f;
}

// Decides when idle_ ends: one non-zero value is enough, and ProcessFrame does not set it again.
bool anyInput(const pin::JoystickState& s) {
  for (std::int32_t v : s.axes)
    if (v != 0) return true;
  for (std::int32_t v : s.sliders)
    if (v != 0) return true;
  for (int i = 0; i < kIdleButtons; ++i)
    if (s.buttons[i] > 0.0f) return true;
  return false;
}

}  // namespace

DeviceJoystick::DeviceJoystick(DeviceList* list, pin::Joystick* joystick)
    : Device(list, kJoystickChannels), joystick_(joystick) {
  if (!joystick_) return;
  switch (pin::joystickKind(joystick_)) {
    case pin::JoystickKind::kWheel: devType_ = kDevTypeDriving; break;
    case pin::JoystickKind::kController: devType_ = kDevTypeGamepad; break;
    case pin::JoystickKind::kPlain: devType_ = kDevTypeJoystick; break;
  }
}

DeviceJoystick::~DeviceJoystick() { pin::closeJoystick(joystick_); }

const char* DeviceJoystick::getName() const { return joystick_ ? pin::joystickName(joystick_) : Device::getName(); }

bool DeviceJoystick::setAcquired(bool on) {
  acquired_ = on;
  return joystick_ != nullptr;
}

void DeviceJoystick::ProcessFrame(std::int32_t) {
  // Must come before the clearing, since transitions need the old values. When the read fails,
  // current_ stays at 0 and held buttons appear released.
  std::memcpy(previous_, current_, sizeof current_);
  std::memset(current_, 0, sizeof current_);
  // A controller that went away reads 0, as a failed poll does.
  pin::JoystickState s;
  if (!joystick_ || !pin::readJoystick(joystick_, &s)) return;
  if (anyInput(s)) idle_ = false;
  bool isDriving = devType_ == kDevTypeDriving;
  if (isDriving) {
    driving(current_, s, idle_);
  } else {
    // Every axis is split first, then the two sticks replace X, Y, Z and Rz, so only Rx and Ry go
    // without a dead zone.
    for (int a = 0; a < pin::kAxisCount; ++a) splitAxis(current_, static_cast<Axis>(a), s.axes[a] * kAxisScale);
    std::int32_t d = getDeadZone();
    stick(current_, kX, kY, s.axes[kX], s.axes[kY], d);
    stick(current_, kZ, kRz, s.axes[kZ], s.axes[kRz], d);
  }
  sliders(current_, s);
  hats(current_, s);
  buttons(current_, s, isDriving);
  suppressedCount_ =
      detail::applySuppression(current_, previous_, suppressed_, kProcessedChannels, suppressedCount_, kSuppressRelease);
  applyScale(current_, kProcessedChannels);
}

void DeviceJoystick::suppressHeld() {
  // A count of 0 switches suppression off for the fresh read below. Otherwise channels still
  // blanked would be recorded as 0 and set free while held.
  suppressedCount_ = 0;
  ProcessFrame(0);
  for (std::int32_t i = 0; i < kProcessedChannels; ++i) {
    // Copying resting channels too wipes entries left by an earlier call.
    suppressed_[i] = current_[i];
    if (std::fabs(current_[i]) < kChannelEpsilon) continue;
    ++suppressedCount_;
    current_[i] = 0.0f;
  }
}

std::uint32_t DeviceJoystick::getTransition(std::int32_t channel) const {
  if (channel < 2 || channel > 75) return 0;
  std::uint32_t bits = channel >= kFirstAnalog && channel <= kLastAnalog ? kTransitionAnalog : 0;
  // A blocked channel reports only its analog bit. Channel 75 lies outside the suppressed range,
  // hence the extra bound.
  if (suppressedCount_ > 0 && channel < kProcessedChannels && std::fabs(suppressed_[channel]) >= kChannelEpsilon)
    return bits;
  // Press and release use separate levels, so a drop from 0.5 to 0.37 is not yet a release.
  if (previous_[channel] < kPressLevel && current_[channel] >= kPressLevel) bits |= kTransitionPressed;
  if (previous_[channel] >= kReleaseLevel && current_[channel] < kReleaseLevel) bits |= kTransitionReleased;
  return bits;
}

const char* DeviceJoystick::getChannelName(std::int32_t channel) {
  struct AxisName {
    char kind;  // 'a' axis, 's' slider, 'h' hat direction
    int index;
    const char* suffix;
  };
  // Entry 0 belongs to channel 23, so the order must follow the channel numbers: channel 31 picks
  // entry 8, the first of Rz.
  static const AxisName kAxisNames[] = {
      {'a', kX, " (Forw)"},  {'a', kX, " (Back)"},  {'a', kY, " (Forw)"},  {'a', kY, " (Back)"},
      {'a', kX, "1 Push"},   {'a', kX, "1 Pull"},   {'a', kZ, " (Forw)"},  {'a', kZ, " (Back)"},
      {'a', kRz, " (Forw)"}, {'a', kRz, " (Back)"}, {'a', kX, "2 Push"},   {'a', kX, "2 Pull"},
      {'a', kX, " Rudder1 Left"}, {'a', kX, " Rudder1 Right"}, {'a', kRy, " (Forw)"}, {'a', kRy, " (Back)"},
      {'a', kRx, " (Forw)"}, {'a', kRx, " (Back)"}, {'s', 0, ""},          {'s', 1, ""},
  };
  static const char* const kHatSuffix[] = {" (Left)", " (Right)", " (Up)", " (Down)"};
  const char* object = nullptr;
  const char* suffix = "";
  if (channel >= 1 && channel <= 22) {
    object = joystick_ ? pin::joystickButtonName(joystick_, channel - 1) : nullptr;
    if (!object) {
      std::snprintf(gNameBuffer, sizeof gNameBuffer, "JOY %c", 'A' + (channel - 1));
      return gNameBuffer;
    }
  } else if (channel >= 23 && channel <= 42) {
    const AxisName& a = kAxisNames[channel - 23];
    suffix = a.suffix;
    if (joystick_)
      object = a.kind == 'a' ? pin::joystickAxisName(joystick_, a.index) : pin::joystickSliderName(joystick_, a.index);
  } else if (channel >= 47 && channel <= 62) {
    // Four channels per hat: channel 54 gives hat 1, direction 3, which is down.
    int hat = (channel - 47) / 4, direction = (channel - 47) % 4;
    suffix = kHatSuffix[direction];
    if (joystick_) object = pin::joystickHatName(joystick_, hat, direction);
  } else {
    return "JOY";
  }
  // Without an object name only the suffix follows, as in "JOY (Up)".
  std::snprintf(gNameBuffer, sizeof gNameBuffer, "JOY%s%s%s", object ? " " : "", object ? object : "", suffix);
  return gNameBuffer;
}

}  // namespace inp

namespace inp {

namespace {
constexpr std::uint32_t kRumbleMilliseconds = 250;
}  // namespace

// The small motor is either off or at full level. The result is the platform's own answer.
bool DeviceJoystick::setVibration(std::uint8_t bigMotor, bool smallMotor, std::int32_t) {
  // 257 spreads a byte over the whole 16-bit range (255 gives 0xFFFF).
  auto low = static_cast<std::uint16_t>(bigMotor * 257u);
  std::uint16_t high = smallMotor ? 0xFFFF : 0;
  return platform::input::rumbleJoystick(joystick_, low, high, kRumbleMilliseconds);
}

bool DeviceJoystick::stopVibration() { return platform::input::rumbleJoystick(joystick_, 0, 0, 0); }

}  // namespace inp
