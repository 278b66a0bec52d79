#pragma once

#include <cstdint>

#include "datacompile/type/describe.h"
#include "sound/engine/value_modifier_resource.h"

namespace datacompile {
class FieldVisitor;
}

namespace sound::engine {

struct Emitter;
class ParamsModifierResource;

// One step of an event: what it does to a node of the sound tree on the
// emitter the event was posted on, after its delay. A plain record, like a
// parameter change of no kind, does nothing.
class EventAction {
 public:
  static constexpr const char* kRttiName = "sound::engine::EventAction";
  template <typename F>
  static void fields(F& f) {
    f(&EventAction::scope, &EventAction::allEmitters, &EventAction::delay, &EventAction::target);
  }

  // What kind() answers.
  enum Kind : std::int32_t {
    kNone = -1,
    kPlay = 0,
    kStop = 1,
    kPause = 2,
    kResume = 3,
    kChangeVolume = 8,
    kChangePitch = 12
  };
  // Which nodes a pause or resume reaches, and which queued actions a stop,
  // pause or resume cancels.
  enum Scope : std::uint8_t { kTarget = 0, kEverything = 1, kAllButTarget = 2 };

  EventAction() = default;
  explicit EventAction(const datacompile::FieldVisitor&) {}
  virtual ~EventAction() = default;

  virtual void execute(Emitter& emitter) const;
  virtual std::int32_t kind() const { return kNone; }
  virtual std::uint32_t typeId() const;

  // Whether this queued action is one that a cancel for node takes away.
  bool accepts(const ParamsModifierResource* node) const;

  std::uint8_t scope = kTarget;
  std::uint8_t allEmitters = 0;  // stop, pause and resume act on every emitter in use
  std::uint32_t delay = 0;       // milliseconds after the post; 0 runs at once
  ParamsModifierResource* target = nullptr;
};

// Starts the target on the emitter, fading in over the drawn time.
class PlayEventAction : public EventAction {
 public:
  static constexpr const char* kRttiName = "sound::engine::PlayEventAction";
  template <typename F>
  static void fields(F& f) {
    f(datacompile::base<EventAction>, &PlayEventAction::fade);
  }
  PlayEventAction() = default;
  explicit PlayEventAction(const datacompile::FieldVisitor& v) : EventAction(v) {}
  void execute(Emitter& emitter) const override;
  std::int32_t kind() const override { return kPlay; }
  std::uint32_t typeId() const override;

  ValueModifierResource fade;  // seconds
};

// Stops what plays of the target, after cancelling its queued plays.
class StopEventAction : public EventAction {
 public:
  static constexpr const char* kRttiName = "sound::engine::StopEventAction";
  template <typename F>
  static void fields(F& f) {
    f(datacompile::base<EventAction>, &StopEventAction::fade);
  }
  StopEventAction() = default;
  explicit StopEventAction(const datacompile::FieldVisitor& v) : EventAction(v) {}
  void execute(Emitter& emitter) const override;
  std::int32_t kind() const override { return kStop; }
  std::uint32_t typeId() const override;

  ValueModifierResource fade;
};

// Pauses what its scope reaches, after cancelling the queued resumes.
class PauseEventAction : public EventAction {
 public:
  static constexpr const char* kRttiName = "sound::engine::PauseEventAction";
  template <typename F>
  static void fields(F& f) {
    f(datacompile::base<EventAction>, &PauseEventAction::fade);
  }
  PauseEventAction() = default;
  explicit PauseEventAction(const datacompile::FieldVisitor& v) : EventAction(v) {}
  void execute(Emitter& emitter) const override;
  std::int32_t kind() const override { return kPause; }
  std::uint32_t typeId() const override;

  ValueModifierResource fade;
};

// Plays again what is paused in its scope, after cancelling the queued pauses.
class ResumeEventAction : public EventAction {
 public:
  static constexpr const char* kRttiName = "sound::engine::ResumeEventAction";
  template <typename F>
  static void fields(F& f) {
    f(datacompile::base<EventAction>, &ResumeEventAction::fade);
  }
  ResumeEventAction() = default;
  explicit ResumeEventAction(const datacompile::FieldVisitor& v) : EventAction(v) {}
  void execute(Emitter& emitter) const override;
  std::int32_t kind() const override { return kResume; }
  std::uint32_t typeId() const override;

  ValueModifierResource fade;
};

// Moves one of the target's offsets for every emitter; the kinds below say which.
class ChangeParamEventAction : public EventAction {
 public:
  static constexpr const char* kRttiName = "sound::engine::ChangeParamEventAction";
  template <typename F>
  static void fields(F& f) {
    f(datacompile::base<EventAction>, &ChangeParamEventAction::unused, &ChangeParamEventAction::value,
      &ChangeParamEventAction::absolute);
  }
  ChangeParamEventAction() = default;
  explicit ChangeParamEventAction(const datacompile::FieldVisitor& v) : EventAction(v) {}
  std::uint32_t typeId() const override;

  ValueModifierResource unused;
  ValueModifierResource value;  // decibels or cents
  std::int32_t absolute = 0;    // non-zero: the value replaces the offset; else it is added
};

class ChangeVolumeEventAction : public ChangeParamEventAction {
 public:
  static constexpr const char* kRttiName = "sound::engine::ChangeVolumeEventAction";
  template <typename F>
  static void fields(F& f) {
    f(datacompile::base<ChangeParamEventAction>);
  }
  ChangeVolumeEventAction() = default;
  explicit ChangeVolumeEventAction(const datacompile::FieldVisitor& v) : ChangeParamEventAction(v) {}
  void execute(Emitter& emitter) const override;
  std::int32_t kind() const override { return kChangeVolume; }
  std::uint32_t typeId() const override;
};

class ChangePitchEventAction : public ChangeParamEventAction {
 public:
  static constexpr const char* kRttiName = "sound::engine::ChangePitchEventAction";
  template <typename F>
  static void fields(F& f) {
    f(datacompile::base<ChangeParamEventAction>);
  }
  ChangePitchEventAction() = default;
  explicit ChangePitchEventAction(const datacompile::FieldVisitor& v) : ChangeParamEventAction(v) {}
  void execute(Emitter& emitter) const override;
  std::int32_t kind() const override { return kChangePitch; }
  std::uint32_t typeId() const override;
};

}  // namespace sound::engine
