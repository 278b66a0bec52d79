#pragma once

#include "app/ornp/hdl_timer.h"
#include "core/cstl/singleton.h"
#include "core/mem/pool.h"
#include "net/core/link.h"
#include "net/remote_operations/client_end_point.h"

// The game's owner of the connection to the online service: the connection
// system with its memory, the background service thread, the remote
// operations over channel 0 and, every frame, the scripts' jobs. Nothing in
// the start-up makes one.
namespace game {

class ServerConnection : public cstl::Singleton<ServerConnection>, public ornp::HDL_TIMER {
 public:
  static constexpr std::uint32_t kTimerOrder = 100500;
  static constexpr std::size_t kClientSpaceSize = 1048576;
  static constexpr std::int32_t kDefaultConxPoolSize = 2097152;
  static constexpr char kConxPoolOption[] = "NetConxPoolSize";

  // Starts the connection system (sleeping until a connection is asked for)
  // with the "conx-sys" pool of the option's size and the graphical box.
  ServerConnection();
  // Takes the remote operations down, then the connection system, joining its worker.
  ~ServerConnection() override;

  // The client end point over channel 0, made the standard one; offline its
  // every call fails.
  void initRemopServices();
  // Nothing without a preceding init.
  void termRemopServices();
  remop::ClientEndPoint* getEndPoint() const { return clientEndPoint_.get(); }
  remop::ClientEndPoint* getClientEndPoint() const { return clientEndPoint_.get(); }

  // The online id while online; else "COMPUTER_linux_", at most 16 characters.
  static const char* crossplatformUserName();

  // Collects the service's finished runners; with the scripts' helper and a
  // standard client end point, runs the jobs.
  void OnTimer(float step) override;

 private:
  net::core::LinkRef channel_;
  mem::PoolRef clientSpace_;
  mem::PoolRef conxPool_;
  cstl::RefPtr<remop::ClientEndPoint> clientEndPoint_;
  bool ownsService_ = false;
};

}  // namespace game
