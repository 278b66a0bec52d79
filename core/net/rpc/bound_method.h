/*
 * Ties a member function of an addressable class to a method object whose argument types are fixed
 * at compile time. On the calling side, call gives makeCall a lambda that encodes each argument
 * through its Argument type; on the receiving side, invoke decodes them through the matching read
 * and runs the function on the owner. Both directions expand the same Args pack, so the two ends
 * of a call must declare the same parameter list. A parameter type without an Argument
 * specialization does not compile.
 */
#pragma once

#include <cstdint>
#include <tuple>
#include <type_traits>

#include "core/net/rpc/addressable_base.h"
#include "core/net/rpc/method.h"
#include "core/net/rpc/packet_reader.h"
#include "core/net/rpc/packet_writer.h"
#include "core/net/rpc/raw_pointer.h"

namespace net::rpc {

namespace detail {

// How each argument type travels in a call.
template <typename T>
struct Argument;

// The write and read of a specialization must stay counterparts: changing one alone shifts every
// later argument of the call.
template <>
struct Argument<bool> {
  static void write(PacketWriter& w, bool v) { w.writeBool(v); }
  static bool read(PacketReader& r) { return r.readBool(); }
};
template <>
struct Argument<std::uint8_t> {
  static void write(PacketWriter& w, std::uint8_t v) { w.writeU8(v); }
  static std::uint8_t read(PacketReader& r) { return r.readU8(); }
};
template <>
struct Argument<std::uint16_t> {
  static void write(PacketWriter& w, std::uint16_t v) { w.writeU16(v); }
  static std::uint16_t read(PacketReader& r) { return r.readU16(); }
};
template <>
struct Argument<std::int32_t> {
  static void write(PacketWriter& w, std::int32_t v) { w.writeI32(v); }
  static std::int32_t read(PacketReader& r) { return r.readI32(); }
};
template <>
struct Argument<std::uint32_t> {
  static void write(PacketWriter& w, std::uint32_t v) { w.writeU32(v); }
  static std::uint32_t read(PacketReader& r) { return r.readU32(); }
};
template <>
struct Argument<float> {
  static void write(PacketWriter& w, float v) { w.writeFloat(v); }
  static float read(PacketReader& r) { return r.readFloat(); }
};
template <>
struct Argument<const char*> {
  static void write(PacketWriter& w, const char* v) { w.writeString(v); }
  static const char* read(PacketReader& r) { return r.readString(); }
};
// An address means something only within this process, so writeCallHeader makes the writer refuse
// raw pointers for calls that leave it.
template <>
struct Argument<RawPointer> {
  static void write(PacketWriter& w, RawPointer v) { w.writeRawPointer(v); }
  static RawPointer read(PacketReader& r) { return r.readRawPointer(); }
};

// A method of T taking Args: calling it encodes the arguments in order, and
// invoking it decodes them in the same order and runs the member function.
template <typename T, typename... Args>
class BoundMethod final : public Method {
 public:
  using Function = void (T::*)(Args...);

  BoundMethod(const char* name, Function function) : Method(name), function_(function) {
    // Checked here and not at class scope: a method object is a member of T, so T is still
    // incomplete when this class is instantiated.
    static_assert(std::is_base_of_v<Addressable<T>, T>, "the owner derives from Addressable<T>");
  }

  // Args belongs to the class and is not deduced, so arguments convert to the declared types
  // first: 300 passed for a std::uint8_t is encoded as 44.
  bool call(Args... args, Buffer& buffer, void* context = nullptr) const {
    // The comma fold writes left to right, the order invoke reads in. Without arguments it is
    // empty and leaves writer unused.
    return makeCall(buffer, context,
                    [&]([[maybe_unused]] PacketWriter& writer) { (Argument<Args>::write(writer, args), ...); });
  }

  bool invoke(PacketReader& reader) override {
    // A braced list evaluates in order, so the arguments are read as written.
    std::tuple<Args...> values{Argument<Args>::read(reader)...};
    // Every read above runs even after one has failed, so this test must come before the function
    // sees a value. In receiveCall, false becomes kBadArguments.
    if (!reader.ok() || !owner() || !function_) return false;
    // The downcast is not checked at run time; it relies on this method being a member of a T.
    T* object = Addressable<T>::objectOf(owner());
    std::apply([&](auto... v) { (object->*function_)(v...); }, values);
    return true;
  }

 private:
  Function function_;
};

}  // namespace detail

// The aliases fix the number of arguments, so a missing or extra type fails to compile.
template <typename T>
using Method0 = detail::BoundMethod<T>;
template <typename T, typename A1>
using Method1 = detail::BoundMethod<T, A1>;
template <typename T, typename A1, typename A2>
using Method2 = detail::BoundMethod<T, A1, A2>;
template <typename T, typename A1, typename A2, typename A3>
using Method3 = detail::BoundMethod<T, A1, A2, A3>;
template <typename T, typename A1, typename A2, typename A3, typename A4>
using Method4 = detail::BoundMethod<T, A1, A2, A3, A4>;
template <typename T, typename A1, typename A2, typename A3, typename A4, typename A5>
using Method5 = detail::BoundMethod<T, A1, A2, A3, A4, A5>;
template <typename T, typename A1, typename A2, typename A3, typename A4, typename A5, typename A6>
using Method6 = detail::BoundMethod<T, A1, A2, A3, A4, A5, A6>;
template <typename T, typename A1, typename A2, typename A3, typename A4, typename A5, typename A6, typename A7>
using Method7 = detail::BoundMethod<T, A1, A2, A3, A4, A5, A6, A7>;

}  // namespace net::rpc
