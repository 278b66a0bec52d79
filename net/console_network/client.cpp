/*
 * Registers a client with the system, asks the system for an implementation and then forwards the
 * operations to it. The slot taken in the constructor is kept until the destructor, even when no
 * implementation comes of it. The system must be initialised before a client is constructed, since
 * nothing tries again later.
 */
#include "net/console_network/client.h"

#include "net/console_network/system.h"

namespace con {

CLIENT::CLIENT(const SETTINGS& settings) {
  _SystemImp* system = getSystemImp();
  index_ = system ? system->registerClient(this) : -1;
  if (index_ < 0) return;
  // The caller's settings stay as they are; the copy's role is overwritten, whatever it was.
  SETTINGS copy = settings;
  copy.role = kRoleClient;
  if (copy.flags & kFlagValid) imp_ = system->createClientImp(this, &copy);
  if (imp_ && !imp_->ok()) {
    delete imp_;
    imp_ = nullptr;
  }
}

CLIENT::~CLIENT() {
  // An index of -1 means no slot was taken, so there is none to give back.
  if (_SystemImp* system = getSystemImp(); system && index_ >= 0) system->unregisterClient(index_);
  stopEvents();
}

void CLIENT::stopEvents() {
  // The implementation waits for the deliveries in flight, which may still use it.
  delete imp_;
  imp_ = nullptr;
}

void CLIENT::onConnected(bool) {}

void CLIENT::onDisconnected() {}

bool CLIENT::connect(const SETTINGS* settings) { return imp_ && imp_->connect(settings); }

std::int32_t CLIENT::send(const void* data, std::uint32_t size) { return imp_ ? imp_->send(data, size) : kNoLink; }

std::int32_t CLIENT::disconnect() { return imp_ ? imp_->disconnect() : kNoLink; }

std::uint32_t CLIENT::getUserValue1() const { return imp_ ? imp_->getUserValue1() : 0; }

void CLIENT::setUserValue1(std::uint32_t value) {
  if (imp_) imp_->setUserValue1(value);
}

std::uint32_t CLIENT::getUserValue2() const { return imp_ ? imp_->getUserValue2() : 0; }

void CLIENT::setUserValue2(std::uint32_t value) {
  if (imp_) imp_->setUserValue2(value);
}

const SETTINGS* CLIENT::settings() const { return imp_ ? &imp_->settings() : nullptr; }

}  // namespace con
