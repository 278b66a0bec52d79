#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "net/core/drivers/udp.h"
#include "net/lobby/simple_paging_lobby.h"
#include "net/tests/lossy_driver.h"

// A lobby back end for tests: the room and its members are set by the test,
// the master connection is always there, and a connexion is a UDP link on
// 127.0.0.1 to a port the test names, through the lossy layer.
namespace nettest {

struct UdpMember {
  std::uint16_t port;
  std::string peerId;  // what this machine calls the member, and the race its player
};

class UdpRoom final : public net::lobby::Room {
 public:
  UdpRoom(bool owner, std::string localName, std::uint32_t members)
      : owner_(owner), localName_(std::move(localName)), members_(members) {}
  std::uint32_t extMaxPlayers() override { return 7; }
  std::uint32_t extNumPlayers() override { return members_ + 1; }
  bool extIsOpened() override { return true; }
  bool extIsLocalUserOwner() override { return owner_; }
  const char* extCustomAttribute() override { return ""; }
  const char* extOwnerName() override { return owner_ ? localName_.c_str() : ""; }
  const char* intMemberName(std::uint32_t) override { return ""; }
  const char* intLocalUserName() override { return localName_.c_str(); }
  void lock() override {}
  void unlock() override {}

 private:
  bool owner_;
  std::string localName_;
  std::uint32_t members_;
};

class UdpLobby final : public net::lobby::SimplePagingLobby {
 public:
  // The owner connects to every member; a member names only the owner.
  UdpLobby(net::lobby::SimplePagingLobbyListener* listener, net::core::drivers::Win32Udp* udp,
           const LossySettings& loss, bool owner, const std::string& localName, std::vector<UdpMember> members);
  ~UdpLobby() override;

  bool ok() const { return lossy_ != nullptr; }
  LossyDriver* lossy() const { return lossy_.get(); }
  // False when a connexion's link is no longer open.
  bool allConnexionsOpen();

  net::lobby::Room* room() override { return room_.get(); }
  std::uint32_t getConnexionsCount() override;
  net::lobby::ConnexionInfo getConnexion(std::uint32_t index) override;
  std::uint32_t getPendingInvitationsNum() override { return 0; }
  bool masterConnectionIsValid() override { return true; }
  void onAbortAutomaticConnexion() override {}

 protected:
  void do_searchRandomRooms(std::uint16_t id, Wrapper* wrapper, std::uint8_t slot, std::uint32_t,
                            const char*) override;
  void do_searchRooms(std::uint16_t id, Wrapper* wrapper, std::uint8_t slot, std::uint32_t, std::uint32_t,
                      const char*) override;
  void do_joinRoom(std::uint16_t id, Wrapper* wrapper, net::lobby::Room*) override;
  void do_createAndJoinRoom(std::uint16_t id, Wrapper* wrapper, std::uint32_t, bool, bool, bool,
                            const char*) override;
  void do_leaveRoom(std::uint16_t id, Wrapper* wrapper) override;
  bool openMasterConnection() override { return true; }
  void closeMasterConnection() override {}
  void do_broadcastMessage(const char*) override {}
  void do_makeConnexionToRoomOwner(std::uint16_t id, std::uint32_t, Wrapper* wrapper) override;
  void do_makeConnexionListen(std::uint16_t id, std::uint32_t, Wrapper* wrapper) override;
  void do_setBasicAttributes(bool, bool, bool) override {}
  void do_startSendInvitation(std::uint16_t id, const char*, const char*) override;
  void do_startRecvInvitation(std::uint16_t) override {}
  void update() override {}

 private:
  using Ptr = net::rpc::RawPointer;

  UdpLobby(net::lobby::SimplePagingLobbyListener* listener, net::core::drivers::Win32Udp* udp,
           cstl::RefPtr<LossyDriver> lossy, bool owner, const std::string& localName, std::vector<UdpMember> members);

  struct Connexion {
    net::core::LinkRef link;
    std::string peerId;
  };
  void connect(std::uint16_t id, Wrapper* wrapper);

  cstl::RefPtr<net::core::drivers::Win32Udp> udp_;
  cstl::RefPtr<LossyDriver> lossy_;
  cstl::RefPtr<net::lobby::Room> room_;
  std::vector<UdpMember> members_;
  std::mutex lock_;
  std::vector<Connexion> connexions_;
};

}  // namespace nettest
