#pragma once

#include <memory>

#include "platform/gpu/device.h"

namespace platform::gpu {

// The OpenGL device on the parameters' window; null with the reason in *error.
std::unique_ptr<Device> createGlDevice(const PresentParameters& parameters, const char** error);

}  // namespace platform::gpu
