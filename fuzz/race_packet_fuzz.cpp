// What a race peer sends a client's race manager: the first byte chooses the
// link (even: a state packet on the master link, odd: a race call on the
// slave link), the rest is the packet.
#include <cstdint>

#include "core/mem/allocation.h"
#include "core/net/rpc/manager.h"
#include "net/core/drivers/local.h"
#include "net/race/manager.h"

namespace {

// Two cars, one of them named after the server's player.
class Car : public rk7net::NetObject {
 public:
  explicit Car(const char* name) : NetObject(name) {}
  void readState(rk7net::ByteStream& in) override {
    std::uint8_t record[rk7net::kCarStateRecordSize];
    sum += in.read(record, sizeof record);
  }
  std::uint64_t sum = 0;
};

struct Race {
  Race() {
    rk7net::Manager::create();
    net::core::drivers::Local::create(local, 2, 16384, mem::getSystemDefaultPool());
    rk7net::LinkPair pair;
    local->createPair(pair.master, masterPeer);
    local->createPair(pair.slave, slavePeer);
    rk7net::PlayerId server = rk7net::PlayerId::fromText("server");
    rk7net::Manager::get()->open(2, 0, "me", {&pair, 1}, {&server, 1}, rk7net::PlayerId::fromText("me"));
  }
  net::rpc::Manager rpc{4, 4096};
  cstl::RefPtr<net::core::drivers::Local> local;
  net::core::LinkRef masterPeer, slavePeer;
  Car server{"server"}, other{"other"};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Race race;
  if (size == 0) return 0;
  net::core::LinkRef& peer = data[0] & 1 ? race.slavePeer : race.masterPeer;
  peer->send(data + 1, static_cast<unsigned>(size - 1));
  return 0;
}
