#pragma once

namespace sound::engine {

struct GameParameter;

// One value an emitter gives a game parameter for itself.
struct EmitterParameterValue {
  GameParameter* parameter = nullptr;
  float value = 0;
  EmitterParameterValue* next = nullptr;
};

// An emitter's own parameter values, in the order they were first set. The
// nodes come from the sound subsystem's node allocator of their size.
class EmitterParameters {
 public:
  EmitterParameters() = default;
  EmitterParameters(const EmitterParameters&) = delete;
  EmitterParameters& operator=(const EmitterParameters&) = delete;
  ~EmitterParameters() { clear(); }

  // Stores value held to the parameter's range, in the parameter's entry or a
  // new one at the end; false, storing nothing, when no node can be had.
  bool set(GameParameter* parameter, float value);
  // The emitter's value of the parameter, else the parameter's own.
  float lookup(const GameParameter* parameter) const;
  // Gives every node back.
  void clear();

  const EmitterParameterValue* first() const { return head_; }

 private:
  EmitterParameterValue* head_ = nullptr;
  EmitterParameterValue* tail_ = nullptr;
};

}  // namespace sound::engine
