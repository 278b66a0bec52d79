/*
 * Makes the graphics device, wraps its back buffer and a depth buffer as render targets, and binds
 * targets for each scene. reset and present both take the device through release, device reset and
 * restore by way of DeviceLostHandler. settings_ holds the last accepted settings, and recovery
 * resets the device from them. The targets noted by a begin call are what endScene resolves and
 * then forgets.
 */
#include "gfx/device/render_device_impl.h"

#include "core/thread/thread_object.h"
#include "gfx/device/device_lost_handler.h"
#include "gfx/device/render_device.h"
#include "gfx/rhw/render_target.h"

namespace gfx::win32 {

namespace gpu = platform::gpu;

namespace {

// Aspect ratio and bits per pixel do not reach the device; any nonzero windowed value counts as
// true.
gpu::PresentParameters parametersOf(const system::DisplaySettings& s) {
  gpu::PresentParameters p;
  p.width = s.width;
  p.height = s.height;
  p.presentInterval = presentIntervalOf(s.vsync);
  p.windowed = s.windowed != 0;
  p.window = s.window;
  return p;
}

float aspectOf(std::uint32_t width, std::uint32_t height) {
  // A height of 0 gives 0 instead of a division by zero; 1920 x 1080 gives about 1.78.
  return height ? static_cast<float>(width) / static_cast<float>(height) : 0.0f;
}

// The depth is always reported as 32 bits, and the refresh rate is dropped.
system::DisplayMode modeOf(const gpu::DisplayMode& m) { return {m.width, m.height, aspectOf(m.width, m.height), 32}; }

// Takes the pointer by reference so that the owner's copy becomes null and a second call does
// nothing.
void destroyTarget(rhw::RenderTarget*& target) {
  if (!target) return;
  target->destroy();
  delete target;
  target = nullptr;
}

}  // namespace

// Kinds 3 and 4 share the intervals of 1 and 2; a value outside 0 to 4 gets the default interval.
gpu::PresentInterval presentIntervalOf(std::int32_t vsync) {
  switch (vsync) {
    case 0: return gpu::PRESENT_INTERVAL_IMMEDIATE;
    case 1:
    case 3: return gpu::PRESENT_INTERVAL_ONE;
    case 2:
    case 4: return gpu::PRESENT_INTERVAL_TWO;
    default: return gpu::PRESENT_INTERVAL_DEFAULT;
  }
}

// The constructing thread becomes the owner thread, the one on which present handles device loss.
RenderDeviceImpl::RenderDeviceImpl(system::RenderDevice& facade, std::unique_ptr<gpu::System> system)
    : facade_(facade), system_(std::move(system)), ownerThread_(thread::ThreadObject::getCurrentThreadId()) {
  // getDisplaySettings can already answer from this record before create has stored another.
  settings_.kind = system::kFullSettings;
  settings_.vsync = 1;
}

// After an explicit shutdown this second one finds only null pointers and has nothing left to
// release.
RenderDeviceImpl::~RenderDeviceImpl() { shutdown(); }

bool RenderDeviceImpl::create(const system::DisplaySettings& settings) {
  // shutdown gives up system_ too, so create cannot succeed again after it.
  if (device_ || !system_) return false;
  gpu::PresentParameters p = parametersOf(settings);
  std::unique_ptr<gpu::Device> device;
  // Software vertex processing is tried only when the hardware kind is refused; both ask for a
  // multithreaded device.
  if (system_->createDevice(gpu::kCreateHardwareVertexProcessing | gpu::kCreateMultithreaded, p, &device) != gpu::OK &&
      system_->createDevice(gpu::kCreateSoftwareVertexProcessing | gpu::kCreateMultithreaded, p, &device) != gpu::OK)
    return false;
  device_ = std::move(device);
  // The wrapper takes the device's back buffer again after every reset instead of making a surface.
  auto* back = new rhw::RenderTargetSurfaces{};
  device_->getBackBuffer(&back->surface);
  backBuffer_ = new rhw::RenderTarget(settings.width, settings.height, 0, 0, 0, back,
                                      rhw::RenderTarget::kOriginBackBuffer);
  // Published before the depth target is made, so that whatever the call below reaches through
  // RenderDevice finds the device.
  facade_.device = device_.get();
  // A depth buffer that can also be read as a texture is preferred; the next line settles for a
  // plain one. If that fails too, depthBuffer_ stays null and create still succeeds.
  depthBuffer_ = rhw::createRenderTarget(settings.width, settings.height, kFormatD24S8, 0,
                                         rhw::kTargetTexture | rhw::kTargetDepthTexture);
  if (!depthBuffer_) depthBuffer_ = rhw::createRenderTarget(settings.width, settings.height, kFormatD24S8, 0, 0);
  settings_ = settings;
  // The ratio given by the caller is replaced by the one computed from the size.
  settings_.aspectRatio = aspectOf(settings.width, settings.height);
  return true;
}

// The order matters: resources are released before the device is reset and restored only after it
// succeeds. settings_ changes last, so that a failure at either step still has the old values to
// go back to.
bool RenderDeviceImpl::reset(const system::DisplaySettings& settings) {
  if (!device_ || DeviceLostHandler::onDeviceLost() != 0) return false;
  // The wrappers must carry the new size before the restore, which makes their surfaces again from
  // it.
  resizeDefaultTargets(settings.width, settings.height);
  const auto result = device_->reset(parametersOf(settings));
  if (result == gpu::OK) {
    if (DeviceLostHandler::onDeviceReset() == 0) {
      settings_ = settings;
      return true;
    }
    // Part of it was made again at the refused size.
    DeviceLostHandler::onDeviceLost();
  }
  // A refused size changes nothing: everything is made again at the old one.
  // A device that is itself lost stays lost, and present tries again.
  resizeDefaultTargets(settings_.width, settings_.height);
  if (result != gpu::ERR_DEVICELOST && device_->reset(parametersOf(settings_)) == gpu::OK)
    DeviceLostHandler::onDeviceReset();
  // False even when the old size came back: the result speaks of the requested settings.
  return false;
}

// Changes only the recorded sizes; the surfaces follow when the device is restored.
void RenderDeviceImpl::resizeDefaultTargets(std::uint32_t width, std::uint32_t height) {
  for (rhw::RenderTarget* t : {backBuffer_, depthBuffer_})
    if (t) {
      t->width = width;
      t->height = height;
    }
}

// The wrappers go while the device still exists, and the device goes before the system that made
// it. The bound pointers are only cleared, as they own nothing.
void RenderDeviceImpl::shutdown() {
  for (auto& t : bound_) t = nullptr;
  boundDepth_ = nullptr;
  destroyTarget(backBuffer_);
  destroyTarget(depthBuffer_);
  facade_.device = nullptr;
  device_.reset();
  system_.reset();
}

gpu::Result RenderDeviceImpl::present() {
  gpu::Result result = device_ ? device_->present() : gpu::ERR_INVALIDCALL;
  // Other threads may present and are counted, but only the owner thread releases and restores
  // resources.
  if (device_ && thread::ThreadObject::getCurrentThreadId() == ownerThread_) {
    // The second test keeps later failing presents from releasing everything again.
    if (result == gpu::ERR_DEVICELOST && !DeviceLostHandler::isDeviceLost()) DeviceLostHandler::onDeviceLost();
    // Restore only once the device is back; when the new context cannot be
    // made yet, everything stays released and the next present tries again.
    if (device_->testCooperativeLevel() == gpu::ERR_DEVICENOTRESET && DeviceLostHandler::isDeviceLost() &&
        device_->reset(parametersOf(settings_)) == gpu::OK)
      DeviceLostHandler::onDeviceReset();
  }
  // Failed presents count too, so this numbers calls rather than frames shown.
  frameCount_.fetch_add(1, std::memory_order_relaxed);
  return result;
}

void RenderDeviceImpl::getDisplaySettings(system::DisplaySettings* settings) const {
  if (!settings) return;
  // The caller's kind is an input here: it tells how much of the record may be written.
  if (settings->kind == system::kFullSettings) {
    *settings = settings_;
    return;
  }
  // The window and windowed fields of a short record keep what the caller had in them.
  settings->width = settings_.width;
  settings->height = settings_.height;
  settings->aspectRatio = settings_.aspectRatio;
  settings->bitsPerPixel = settings_.bitsPerPixel;
  settings->vsync = settings_.vsync;
  settings->kind = 0;
}

system::DisplayMode RenderDeviceImpl::getDesktopMode() const {
  gpu::DisplayMode m{};
  if (!system_ || system_->getAdapterDisplayMode(&m) != gpu::OK) return {};
  return modeOf(m);
}

void RenderDeviceImpl::enumDisplayModes(void (*callback)(void*, const system::DisplayMode&), void* user) const {
  gpu::DisplayMode desktop{};
  if (!callback || !system_ || system_->getAdapterDisplayMode(&desktop) != gpu::OK) return;
  std::uint32_t count = system_->getAdapterModeCount(gpu::FMT_X8R8G8B8);
  for (std::uint32_t i = 0; i < count; ++i) {
    gpu::DisplayMode m{};
    // Only modes at the desktop's refresh rate pass: on a 60 Hz desktop a 75 Hz mode is skipped.
    if (system_->enumAdapterModes(gpu::FMT_X8R8G8B8, i, &m) != gpu::OK || m.refreshRate != desktop.refreshRate)
      continue;
    // These checks concern the colour and depth formats, not the size, so an adapter that fails
    // one offers no mode at all.
    if (system_->checkDeviceType(gpu::FMT_X8R8G8B8, gpu::FMT_A8R8G8B8, false) != gpu::OK ||
        system_->checkDeviceFormat(gpu::FMT_X8R8G8B8, 0, gpu::RTYPE_SURFACE, gpu::FMT_A8R8G8B8) != gpu::OK ||
        system_->checkDeviceFormat(gpu::FMT_X8R8G8B8, gpu::USAGE_DEPTHSTENCIL, gpu::RTYPE_SURFACE, gpu::FMT_D24S8) !=
            gpu::OK ||
        system_->checkDepthStencilMatch(gpu::FMT_X8R8G8B8, gpu::FMT_A8R8G8B8, gpu::FMT_D24S8) != gpu::OK)
      continue;
    callback(user, modeOf(m));
  }
}

void RenderDeviceImpl::beginScene(rhw::RenderTarget* const* colors, std::uint32_t count, rhw::RenderTarget* depth) {
  // Without a first colour target no scene is begun, because the viewport takes its size from that
  // target.
  if (!device_ || !colors || count == 0 || !colors[0]) return;
  if (count > kMaxColorTargets) count = kMaxColorTargets;
  device_->beginScene();
  for (std::uint32_t slot = 0; slot < count; ++slot) {
    rhw::RenderTarget* t = colors[slot];
    // A null entry, or a target without surfaces, binds an empty handle to its slot.
    device_->setRenderTarget(slot, t && t->surfaces ? t->surfaces->surface : gpu::SurfaceHandle{});
    bound_[slot] = t;
  }
  device_->setDepthStencilSurface(depth && depth->surfaces ? depth->surfaces->surface : gpu::SurfaceHandle{});
  boundDepth_ = depth;
  device_->setViewport({0, 0, colors[0]->width, colors[0]->height, 0.0f, 1.0f});
}

void RenderDeviceImpl::beginDepthScene(rhw::RenderTarget* depth) {
  // The depth target is required here, as it alone gives the viewport its size.
  if (!device_ || !depth) return;
  device_->beginScene();
  // No colour target: the scene's draws write depth and nothing else.
  device_->setRenderTarget(0, gpu::SurfaceHandle{});
  bound_[0] = nullptr;
  device_->setDepthStencilSurface(depth->surfaces ? depth->surfaces->surface : gpu::SurfaceHandle{});
  boundDepth_ = depth;
  device_->setViewport({0, 0, depth->width, depth->height, 0.0f, 1.0f});
}

void RenderDeviceImpl::endScene(std::uint32_t flags) {
  if (!device_) return;
  for (std::uint32_t slot = 0; slot < kMaxColorTargets; ++slot) {
    rhw::RenderTarget* t = bound_[slot];
    // A multisampled target that also has a texture is copied into that texture, so that later
    // draws can sample the result. Flag bit 0 or a lost device skips the copy.
    if (!(flags & 1) && !DeviceLostHandler::isDeviceLost() && t && t->multisample && t->surfaces &&
        t->surfaces->texture) {
      gpu::SurfaceHandle level;
      if (device_->getSurfaceLevel(t->surfaces->texture, gpu::CUBEMAP_FACE_POSITIVE_X, 0, &level) == gpu::OK) {
        copyWithFilterFallback(device_.get(), t->surfaces->surface, nullptr, level);
        // getSurfaceLevel hands out a handle that has to be given back once the copy is done.
        device_->release(level);
      }
    }
    // The first slot stays as the scene bound it: empty only after a depth scene.
    if (slot > 0) device_->setRenderTarget(slot, gpu::SurfaceHandle{});
    bound_[slot] = nullptr;
  }
  device_->setDepthStencilSurface(gpu::SurfaceHandle{});
  device_->endScene();
  boundDepth_ = nullptr;
}

}  // namespace gfx::win32
