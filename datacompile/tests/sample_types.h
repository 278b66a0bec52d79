#pragma once

#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "datacompile/type/compiled_type.h"

// Compiled types of the tests. Lamp is the example every subsystem follows:
// a counted object with a pointer to its own kind, a string, a counted array
// of members, a run-time slot filled by a load pass, and an undo.
namespace sample {

// What pass handlers and undo functions did, in order.
struct Event {
  char what;  // 'p' pass, 'u' undo
  const void* object;
  bool operator==(const Event&) const = default;
};
std::vector<Event>& events();

struct Ray {
  static constexpr const char* kRttiName = "sample::Ray";
  template <typename F>
  static void fields(F& f) {
    f(&Ray::length, &Ray::color);
  }
  float length = 0;
  std::uint32_t color = 0;
};

class Lamp : public cstl::RefObject {
 public:
  static constexpr const char* kRttiName = "sample::Lamp";
  Lamp() = default;
  explicit Lamp(const datacompile::FieldVisitor& v) : cstl::RefObject(v) {}
  template <typename F>
  static void fields(F& f) {
    f(datacompile::base<cstl::RefObject>, &Lamp::brightness, &Lamp::next, &Lamp::name,
      datacompile::counted(&Lamp::rays, &Lamp::rayCount), &Lamp::rayCount, datacompile::runtime(&Lamp::glow));
  }
  static constexpr unsigned kPassBit = 0;
  static void pass(Lamp* lamp) {
    lamp->glow = lamp;
    events().push_back({'p', lamp});
  }
  static void undo(Lamp* lamp) {
    lamp->glow = nullptr;
    events().push_back({'u', lamp});
  }
  virtual int kind() const { return 7; }

  float brightness = 0;
  Lamp* next = nullptr;
  const char* name = nullptr;
  Ray* rays = nullptr;
  std::uint32_t rayCount = 0;
  void* glow = nullptr;  // made by the load pass
};

// Three levels, each finished in pass 1 and undone on release.
template <typename Self>
struct Recorded {
  static constexpr unsigned kPassBit = 0;
  static void pass(Self* s) { events().push_back({'p', s}); }
  static void undo(Self* s) { events().push_back({'u', s}); }
};

struct Bulb : Recorded<Bulb> {
  static constexpr const char* kRttiName = "sample::Bulb";
  template <typename F>
  static void fields(F& f) {
    f(&Bulb::watts);
  }
  std::int32_t watts = 0;
};

struct Socket {
  static constexpr const char* kRttiName = "sample::Socket";
  template <typename F>
  static void fields(F& f) {
    f(&Socket::bulbs);
  }
  static void undo(Socket* s) { events().push_back({'u', s}); }
  Bulb bulbs[2];
};

struct Fixture : Recorded<Fixture> {
  static constexpr const char* kRttiName = "sample::Fixture";
  template <typename F>
  static void fields(F& f) {
    f(&Fixture::id, &Fixture::socket);
  }
  std::int32_t id = 0;
  Socket socket;
};

// Finished in pass 2, after every pass-1 handler.
struct Late {
  static constexpr const char* kRttiName = "sample::Late";
  template <typename F>
  static void fields(F& f) {
    f(&Late::id);
  }
  static constexpr unsigned kPassBit = 1;
  static void pass(Late* l) { events().push_back({'p', l}); }
  std::int32_t id = 0;
};

// Items of an intrusive list held by a room; the room also keeps an array of
// pointers to some of them and a pointer to one item's list links.
struct Chair;
using ChairList = cstl::ExclusiveBidirectionalList<Chair>;
struct Chair : ChairList::Item {
  static constexpr const char* kRttiName = "sample::Chair";
  template <typename F>
  static void fields(F& f) {
    f(datacompile::base<ChairList::Item>, &Chair::legs);
  }
  std::int32_t legs = 0;
};

struct Room {
  static constexpr const char* kRttiName = "sample::Room";
  template <typename F>
  static void fields(F& f) {
    f(&Room::chairs, &Room::favourites, &Room::links);
  }
  ChairList chairs;
  cstl::ArrayRuntime<Chair*> favourites;
  ChairList::Item* links = nullptr;
};

// Refuses an object whose bounds are crossed.
struct Span {
  static constexpr const char* kRttiName = "sample::Span";
  template <typename F>
  static void fields(F& f) {
    f(&Span::low, &Span::high);
  }
  static bool check(const Span& s) { return s.low <= s.high; }
  std::int32_t low = 0;
  std::int32_t high = 0;
};

// Never registered: an image block of it is unknown to the relocator.
struct Stranger {
  static constexpr const char* kRttiName = "sample::Stranger";
  template <typename F>
  static void fields(F& f) {
    f(&Stranger::a, &Stranger::b);
  }
  std::uint64_t a = 0;
  std::uint64_t b = 0;
};

// Beyond the relocator's limits.
struct Crowd {
  static constexpr const char* kRttiName = "sample::Crowd";
  template <typename F>
  static void fields(F& f) {
    f(&Crowd::rays);
  }
  Ray rays[1100];
};

template <int N>
struct Wide {
  static constexpr const char* kRttiName = "sample::Wide";
  using RttiArguments = std::tuple<std::integral_constant<int, N>>;
  template <typename F>
  static void fields(F& f) {
    f(&Wide::rays);
  }
  Ray rays[1000];
};

// Bytes of a native object's field, for corrupting images in tests.
template <typename T, typename M>
std::size_t fieldOffset(M T::*field) {
  return datacompile::detail::memberOffset(field);
}

}  // namespace sample
