/*
 * Gives the statistics display its two keys. Each is a key event wrapped in an edge event, so a
 * held key counts once. Both live in a group that the binding owns, and update must run in a frame
 * before toggleRose and resetRose are asked. bindKeys replaces the earlier binding.
 */
#include "core/mem/allocation.h"
#include "core/stats/stat_manager.h"
#include "input/inp/event_combinators.h"
#include "input/inp/event_group.h"
#include "input/inp/event_key.h"
#include "input/inp/input_system.h"

namespace inp {

namespace {

constexpr std::int32_t kStatEvents = 100;
constexpr float kPress = 0.4f;
constexpr float kRelease = 0.15f;

// The display's two keys, each a key event with its rising edge, in a group
// of their own over the connected devices.
class StatKeys final : public stats::KeyBinding {
 public:
  // group_ is declared first and so is built first; risingEdge needs it for both keys.
  StatKeys(std::int32_t kind, std::int32_t toggleKey, std::int32_t resetKey)
      : group_(new (MEM_NEW_IN(mem::getSystemDefaultPool()))
                   EVENT_GROUP(InputSystem::getDeviceManager(), kStatEvents)),
        toggle_(risingEdge(kind, toggleKey)),
        reset_(risingEdge(kind, resetKey)) {}

  // The group deletes its events.
  ~StatKeys() override { mem::deleteFromPool(group_, mem::getSystemDefaultPool(), mem::ownCodeAddress()); }

  void update(float step) override {
    if (group_) group_->update(step);
  }
  bool toggleRose() override { return toggle_ && toggle_->isActive(); }
  bool resetRose() override { return reset_ && reset_->isActive(); }

 private:
  // Gives null when the group is missing or has no room, which toggleRose and resetRose read as
  // not pressed.
  EVENT* risingEdge(std::int32_t kind, std::int32_t key) {
    if (!group_) return nullptr;
    EVENT_KEY* press = nullptr;
    EVENT_KEY::create(group_, &press, kind, key, kPress, kRelease);
    if (!press) return nullptr;
    return keepIfRegistered(new (MEM_NEW_IN(mem::getSystemDefaultPool())) EVENT_SINGLE_FRONT(group_, press));
  }

  EVENT_GROUP* group_;
  EVENT* toggle_;
  EVENT* reset_;
};

}  // namespace

}  // namespace inp

void stats::StatManager::bindKeys(std::int32_t kind, std::int32_t toggleKey, std::int32_t resetKey) {
  mem::deleteFromPool(keys_, mem::getSystemDefaultPool(), mem::ownCodeAddress());
  keys_ = new (MEM_NEW_IN(mem::getSystemDefaultPool())) inp::StatKeys(kind, toggleKey, resetKey);
}
