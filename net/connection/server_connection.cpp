/*
 * Owns the game's online connection and builds it in order of need: a memory pool, the background
 * service, then the connection system with its own pool. initRemopServices later opens channel 0
 * and puts the client end point on it, and the timer collects finished work and runs script jobs.
 * The destructor takes the users down first and lets go of the pools last.
 */
#include "net/connection/server_connection.h"

#include <cstdio>

#include "app/vels/options.h"
#include "core/mem/pool_factory.h"
#include "core/sys/identity.h"
#include "core/thread/service.h"
#include "net/connection/conx.h"
#include "net/connection/graphical_ui.h"
#include "net/remote_operations/lua/conx_helper.h"
#include "net/remote_operations/lua/script_jobs.h"
#include "online/np/manager/manager.h"

namespace game {

ServerConnection::ServerConnection() : HDL_TIMER(kTimerOrder, ornp::getTimerCollection()) {
  clientSpace_ = mem::createBufferPool("clientSpace", kClientSpaceSize, mem::getSystemDefaultPool(), true);
  // A service that already exists is used as it is; only one created here is destroyed in the
  // destructor.
  if (!thread::Service::exists() && clientSpace_) ownsService_ = thread::Service::create(clientSpace_, true);
  std::int32_t size = kDefaultConxPoolSize;
  vels::addIntOption(nullptr, kConxPoolOption);
  // A missing, zero or negative option value falls back to the default size.
  if (!vels::getIntOption(nullptr, kConxPoolOption, &size) || size <= 0) size = kDefaultConxPoolSize;
  conxPool_ = mem::createBufferPool("conx-sys", static_cast<std::size_t>(size), mem::getSystemDefaultPool(), true);
  if (conxPool_)
    net::conx::Conx::start(net::conx::kDefaultServerAddress, net::conx::kTitleIdentifier, net::conx::getGraphicalUI(),
                           conxPool_);
}

ServerConnection::~ServerConnection() {
  termRemopServices();
  if (conxPool_) net::conx::Conx::shutdown();
  if (ownsService_) thread::Service::destroy();
  conxPool_.reset();
  clientSpace_.reset();
}

void ServerConnection::initRemopServices() {
  if (clientEndPoint_ || !clientSpace_) return;
  net::conx::openChannel(channel_, 0);
  remop::createClientEndPoint(clientEndPoint_, clientSpace_, channel_);
  remop::setStandardClientEndPoint(clientEndPoint_.get());
}

void ServerConnection::termRemopServices() {
  if (channel_) {
    channel_->close();
    channel_.reset();
  }
  // Another end point may have become the standard one meanwhile, so only our own is cleared.
  if (clientEndPoint_ && remop::getStandardClientEndPoint() == clientEndPoint_.get())
    remop::setStandardClientEndPoint(nullptr);
  clientEndPoint_.reset();
}

const char* ServerConnection::crossplatformUserName() {
  static char name[17];
  np::manager::Manager* manager = np::manager::Manager::get();
  const char* online = np::manager::Manager::currentUser().onlineId();
  if (manager && manager->state() == np::manager::NP_MANAGER_STATUS_ONLINE && online) return online;
  // Cut to 16 characters: a 15-character computer name leaves room for the first underscore only.
  // The buffer is static, so the next call that builds a name overwrites it.
  std::snprintf(name, sizeof name, "%s_%s_", sys::getComputerName(), sys::getPlatformName());
  return name;
}

void ServerConnection::OnTimer(float) {
  if (thread::Service* service = thread::Service::get()) service->collectFinished();
  if (remop::lua::ConxHelper::exists() && remop::getStandardClientEndPoint()) remop::lua::runJobs();
}

}  // namespace game
