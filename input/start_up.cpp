/*
 * Supplies the start and stop functions of the two input subsystems; the driver entry must start
 * first, since the other one starts devices that createDriver makes.
 */
#include "input/start_up.h"

#include "input/inp/input_system.h"
#include "input/inp/key_seq_system.h"

namespace inp {

namespace {

bool createDriver() { return InputSystem::create() && InputSystem::createDevices(); }

void destroyDriver() {
  InputSystem::destroyDevices();
  InputSystem::destroy();
}

bool startInput() {
  return InputSystem::startDevices() && KeySeqSystem::create();
}

// The devices stay until destroyDriver removes them.
void stopInput() { KeySeqSystem::destroy(); }

}  // namespace

gprj::SubsystemEntry inputDriverEntry() {
  return {&createDriver, &destroyDriver, nullptr, nullptr, "Failed to CreateInputDriver"};
}

gprj::SubsystemEntry inputEntry() { return {&startInput, &stopInput, nullptr, nullptr, "Failed to InitializeInput"}; }

}  // namespace inp
