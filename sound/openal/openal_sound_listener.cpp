/*
 * Passes the listener's position, velocity and directions on to the current device, and does
 * nothing when no device exists.
 */
#include "sound/openal/openal_sound_listener.h"

#include "sound/openal/openal_device.h"

namespace sound::win32::fmod {

void FmodSoundListener::setAttributes(const float position[3], const float velocity[3], const float forward[3],
                                      const float up[3]) {
  if (Win32FmodDevice* device = Win32FmodDevice::instance()) device->setListener(position, velocity, forward, up);
}

}  // namespace sound::win32::fmod
