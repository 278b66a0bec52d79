#pragma once

namespace game::ports {

// The multiplayer session's mode: 0 no network game, 1 server, 2 client.
enum SessionMode : int { kNoNetworkGame = 0, kServer = 1, kClient = 2 };

// What the game world asks of the networking, which is built above it. The
// network manager installs it at start-up; without it no network game runs.
class Network {
 public:
  virtual int sessionMode() const = 0;

 protected:
  ~Network() = default;
};

void installNetwork(Network* network);
Network* network();
// The installed network's mode, 0 without one.
int sessionMode();

}  // namespace game::ports
