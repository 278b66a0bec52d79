#pragma once

#include <lua.hpp>

// The program side of the test bindings: a class that counts its lives, one
// derived from it at a non-zero offset, and program-owned instances.
namespace bindingtest {

class Counted {
 public:
  Counted() { ++constructed; }
  virtual ~Counted() { ++destroyed; }

  int add(int amount) { return count += amount; }

  static inline int constructed = 0;
  static inline int destroyed = 0;

  int count = 0;
  float value = 1.5f;
  const char* name = "counted";
};

struct Padding {
  virtual ~Padding() = default;
  double padding = 0;
};

// Its Counted part does not start at the object's address.
class Special : public Padding, public Counted {};

// A class whose unit is never registered.
struct Hidden {
  int marker = 7;
};

// A class known to the scripts per state: the test's own list says which
// objects a state may still reach.
class Tracked : public Counted {};

// A class never registered, whose handles only pass through.
struct Token {};

// Objects the program owns.
extern Counted gSingleton;
extern Special gSpecial;
extern Hidden gHidden;
extern Token gToken;
// The "current" global of the test namespace.
extern Counted* gCurrent;

// A new object in the pool the bindings use, for the script to delete.
Counted* makeCounted();

// A new tracked object listed for L's state, with the count given; null for
// a negative count.
Tracked* makeTracked(lua_State* L, int count);
bool isTracked(lua_State* L, Tracked* object);
// The program takes the object off every state's list.
void forgetTracked(Tracked* object);

}  // namespace bindingtest
