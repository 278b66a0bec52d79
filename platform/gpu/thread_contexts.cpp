/*
 * Asks a device at run time whether it supports a second drawing context.
 */
#include "platform/gpu/thread_contexts.h"

#include "platform/gpu/device.h"

namespace platform::gpu {

ThreadContexts* threadContexts(Device* device) { return device ? dynamic_cast<ThreadContexts*>(device) : nullptr; }

}  // namespace platform::gpu
