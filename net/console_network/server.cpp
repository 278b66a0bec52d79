/*
 * Registers a server with the system, gets it an implementation for its settings and forwards the
 * operations to that. When the system is absent, its table is full, kFlagValid is clear or the
 * implementation fails to start, imp_ stays null and ok_ stays false for good. Callers learn of
 * this from ok after construction.
 */
#include "net/console_network/server.h"

#include "net/console_network/system.h"

namespace con {

SERVER::SERVER(const SETTINGS& settings) {
  _SystemImp* system = getSystemImp();
  index_ = system ? system->registerServer(this) : -1;
  if (index_ < 0) return;
  SETTINGS copy = settings;
  copy.role = kRoleServer;
  if (copy.flags & kFlagValid) imp_ = system->createServerImp(this, &copy);
  if (imp_ && !imp_->ok()) {
    delete imp_;
    imp_ = nullptr;
  }
  ok_ = imp_ != nullptr;
}

SERVER::~SERVER() {
  // The table slot is given back only after the implementation and its threads are gone.
  stopEvents();
  if (_SystemImp* system = getSystemImp(); system && index_ >= 0) system->unregisterServer(index_);
}

// A derived destructor calls this and the base destructor calls it again; the second time imp_ is
// null and nothing happens.
void SERVER::stopEvents() {
  // The implementation waits for the deliveries in flight, which may still use it.
  delete imp_;
  imp_ = nullptr;
  ok_ = false;
}

void SERVER::onNotify(std::int32_t) {}

void SERVER::update() {
  if (imp_) imp_->update();
}

const SETTINGS* SERVER::getClientInfo(std::int32_t client) const { return imp_ ? imp_->getClientInfo(client) : nullptr; }

void SERVER::setAccepting(bool accepting) {
  if (imp_) imp_->setAccepting(accepting);
}

std::int32_t SERVER::broadcast(const void* data, std::uint32_t size) {
  return imp_ ? imp_->broadcast(data, size) : kNoLink;
}

std::int32_t SERVER::sendTo(std::int32_t client, const void* data, std::uint32_t size) {
  return imp_ ? imp_->sendTo(client, data, size) : kNoLink;
}

std::int32_t SERVER::disconnect(std::int32_t client) { return imp_ ? imp_->disconnect(client) : kNoLink; }

bool SERVER::hasClients() const { return imp_ && imp_->hasClients(); }

const SETTINGS* SERVER::settings() const { return imp_ ? &imp_->settings() : nullptr; }

}  // namespace con
