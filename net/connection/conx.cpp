/*
 * Brings the connection system up and down and gives other threads their calls into it. The shared
 * state sits in one static record, and the connecting is done by one worker thread, which these
 * functions steer by posting events and setting its listener. start loads the server key before it
 * starts the worker, and shutdown joins the worker before destroying it. Links are handed out only
 * between the two, because lockSystem fails while the system is down.
 */
#include "net/connection/conx.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "app/vels/options.h"
#include "core/log/log_sink.h"
#include "fs/async/file.h"
#include "fs/async/mount_table.h"
#include "net/connection/conx_system.h"
#include "net/connection/conx_worker.h"
#include "net/connection/one_byte_channel_link.h"
#include "net/connection/server_address.h"
#include "net/core/driver.h"
#include "net/core/ext/driver_interfaces.h"

namespace net::conx {

namespace {

constexpr const char* kChannel = "conx";
constexpr std::uint16_t kKeyOptionLength = 255;

// Indexed by state + 1, since SLEEPING is -1: ONLINE, which is 6, takes the eighth name.
const char* const kStateNames[] = {"SLEEPING",       "GENERATING_ORIGINALS", "VENDOR_CONNECTING", "VENDOR_SIGNING",
                                   "DRIVERS_INITING", "VEL_CONNECTING",       "VEL_HANDSHAKING",   "ONLINE"};
const char* const kEventNames[] = {"EVENT_SHUTTING_DOWN",    "EVENT_ENABLE_CONNEXION",   "EVENT_VENDOR_CONNECTED",
                                   "EVENT_VENDOR_SIGNED_OK", "EVENT_VENDOR_SIGNED_FAIL", "EVENT_TRY_TCP_DRIVER",
                                   "EVENT_TRY_TCP_TO_VEL",   "EVENT_GOT_VEL_HANDSHAKE",  "EVENT_LINK_FAILURE",
                                   "EVENT_ONLINE_KEEPALIVE"};

detail::System gSystem;
DummyUI gDummyUI;
Timings gTimings;
std::atomic<ConxWorker*> gWorker{nullptr};
// The worker is built in place here, so shutdown runs its destructor by hand and a later start can
// build a new one in the same bytes.
alignas(ConxWorker) unsigned char gWorkerStorage[sizeof(ConxWorker)];

// Reads the key file whole into the system's buffer: an empty key when it is
// missing, too large, odd-sized or unreadable, which every attempt then
// reports as a refusal.
void loadPublicKey() {
  detail::System& s = gSystem;
  char path[kKeyOptionLength + 1] = {};
  vels::addStringOption(nullptr, kKeyOption, kKeyOptionLength);
  if (!vels::getStringOption(nullptr, kKeyOption, path, sizeof path)) path[0] = '\0';
  if (!path[0]) std::snprintf(path, sizeof path, "%s", kDefaultKeyPath);
  fs::async::MountTable* tree = fs::async::MountTable::get();
  fs::async::File* file = tree ? tree->openFile(path) : nullptr;
  if (!file) {
    vel::logSinkf(vel::MSG_WARNING, kChannel, "no server key at %s", path);
    return;
  }
  std::uint32_t size = file->getSize();
  if (size == 0 || size > detail::System::kKeyFileCapacity || size % 2) {
    vel::logSinkf(vel::MSG_ERROR, kChannel, "the server key %s has %u bytes: not a key", path, size);
  } else if (file->readSync(0, size, s.keyFile)) {
    // Half the file's bits, which is why an odd size is turned down: a 256-byte file gives 1024.
    s.keyBits = 4 * size;
  } else {
    // A failed read may have filled part of the buffer; keyBits is still 0 from start.
    std::memset(s.keyFile, 0, sizeof s.keyFile);
    vel::logSinkf(vel::MSG_ERROR, kChannel, "the server key %s cannot be read", path);
  }
  file->close();
}

}  // namespace

namespace detail {

System& system() { return gSystem; }

ConxUI& ui() { return *gSystem.ui.load(std::memory_order_acquire); }

ConxWorker* worker() { return gWorker.load(std::memory_order_acquire); }

}  // namespace detail

bool lockSystem() {
  gSystem.systemLock.lock();
  if (gSystem.initialised) return true;
  gSystem.systemLock.unlock();
  return false;
}

void unlockSystem() { gSystem.systemLock.unlock(); }

std::int32_t acquireInstanceSlot() {
  // Made on the first call and kept for the life of the process; the language runs this
  // initialiser once even when threads race here.
  static InstanceTable* table = [] {
    char name[64];
    InstanceTable::defaultName(name, sizeof name);
    return new InstanceTable(name);
  }();
  return table->acquire();
}

const char* stateName(std::int32_t state) {
  return state >= SLEEPING && state <= ONLINE ? kStateNames[state - SLEEPING] : "";
}

const char* eventName(std::int32_t event) {
  return event >= EVENT_SHUTTING_DOWN && event <= EVENT_ONLINE_KEEPALIVE ? kEventNames[event] : "";
}

void Conx::start(const char* defaultAddress, const char* titleIdentifier, ConxUI* ui, const mem::PoolRef& pool) {
  detail::System& s = gSystem;
  // Declared outside the locked block, so a link left from before is released only after the lock
  // is given up.
  core::LinkRef previousLink;
  {
    std::lock_guard guard(s.systemLock);
    previousLink = std::move(s.onlineLink);
    s.pool = pool;
    s.ui.store(ui ? ui : &gDummyUI, std::memory_order_release);
    std::snprintf(s.title, sizeof s.title, "%s", titleIdentifier ? titleIdentifier : "");
    std::memset(s.keyFile, 0, sizeof s.keyFile);
    s.keyBits = 0;
    loadPublicKey();
    s.rsaKey.setKey(s.keyBits, s.keyFile, 0);
    s.initialised = true;
  }
  const char* address = getServerAddress(s.address, sizeof s.address, defaultAddress ? defaultAddress : "");
  // The result may point elsewhere than the buffer. Copying only then keeps snprintf from reading
  // and writing the same bytes, which is undefined.
  if (address != s.address) std::snprintf(s.address, sizeof s.address, "%s", address);
  ConxWorker* w = detail::worker();
  if (!w) {
    w = new (gWorkerStorage) ConxWorker(s.address);
    gWorker.store(w, std::memory_order_release);
  }
  w->start();
}

void Conx::shutdown() {
  ConxWorker* w = detail::worker();
  if (!w) return;
  detail::System& s = gSystem;
  detail::ui().hide();
  // Forgotten first, so the listener hears nothing from the worker about the link closed below.
  forgetListener();
  w->postEvent(EVENT_SHUTTING_DOWN);
  w->abortConnects();
  core::LinkRef link;
  // Fetched while initialised is still true, as getConnexion gives nothing once it is cleared.
  getConnexion(link);
  if (link) link->close();
  {
    std::lock_guard guard(s.systemLock);
    s.rsaKey.setKey(0, nullptr, 0);
    link = std::move(s.onlineLink);
    s.pool = mem::PoolRef();
    // From here lockSystem fails, and a worker step that runs into this returns false, which ends
    // the thread.
    s.initialised = false;
  }
  // Outside the lock: the layers' going waits for threads still inside them.
  link.reset();
  ConxUI* previous = s.ui.exchange(&gDummyUI, std::memory_order_acq_rel);
  if (previous) previous->release();
  // Every wait of the worker ends on the shutdown event or the aborted
  // connect, so the join is short.
  w->join();
  gWorker.store(nullptr, std::memory_order_release);
  w->~ConxWorker();
}

// Holds the state lock from storing the listener to reading the state. The worker goes online
// under the same lock, so the listener is answered either here or by goOnline, not by both or
// neither.
void requireConnexion(Conx::Listener* listener) {
  ConxWorker* w = detail::worker();
  if (!w) return;
  std::lock_guard guard(w->stateLock);
  w->listener = listener;
  switch (w->getState()) {
    case SLEEPING:
      detail::ui().show(cancelConnexionRequest);
      allowBackgroundConnexion();
      break;
    case ONLINE:
      if (listener) listener->onConnexion(true);
      break;
    default:
      detail::ui().show(cancelConnexionRequest);
      break;
  }
}

void allowBackgroundConnexion() {
  ConxWorker* w = detail::worker();
  if (w && w->getState() == SLEEPING) w->postEventOnce(EVENT_ENABLE_CONNEXION);
}

// Only the listener is let go, with a false answer; an attempt under way carries on in the
// background. Once ONLINE the request has already been answered.
void cancelConnexionRequest() {
  ConxWorker* w = detail::worker();
  if (!w) return;
  std::lock_guard guard(w->stateLock);
  if (w->getState() >= ONLINE) return;
  if (Conx::Listener* listener = w->listener) {
    w->listener = nullptr;
    listener->onConnexion(false);
  }
}

void forgetListener() {
  ConxWorker* w = detail::worker();
  if (!w) return;
  std::lock_guard guard(w->stateLock);
  w->listener = nullptr;
}

void getConnexion(core::LinkRef& out) {
  out.reset();
  if (!lockSystem()) return;
  if (gSystem.onlineLink) {
    // onlineLink is the keep-alive channel on top of the compressed link. Unwrapping it gives the
    // link beneath, on which further channels can be opened.
    if (core::ext::WrappingDriver* wrapping = gSystem.onlineLink->driver()->asWrappingDriver())
      wrapping->unwrapLink(out, gSystem.onlineLink);
  }
  unlockSystem();
}

bool hasConnexion() {
  core::LinkRef link;
  getConnexion(link);
  // The link can have closed before the worker has handled the failure, so its own state counts
  // too.
  return link && link->getState() == core::LINK_OPEN;
}

void openChannel(core::LinkRef& out, std::uint8_t channel) {
  out.reset();
  core::LinkRef link;
  getConnexion(link);
  // getConnexion has given up the lock again and a shutdown may come in between, so the system is
  // checked once more before the pool is read.
  if (!link || !lockSystem()) return;
  mem::PoolRef pool = gSystem.pool;
  unlockSystem();
  OneByteChannelLink::create(out, link, channel, pool);
}

void setTimings(const Timings& timings) { gTimings = timings; }

const Timings& getTimings() { return gTimings; }

std::int32_t getState() {
  ConxWorker* w = detail::worker();
  return w ? w->getState() : SLEEPING;
}

}  // namespace net::conx
