#pragma once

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

// Objects the program owns.
extern Counted gSingleton;
extern Special gSpecial;
extern Hidden gHidden;
// The "current" global of the test namespace.
extern Counted* gCurrent;

// A new object in the pool the bindings use, for the script to delete.
Counted* makeCounted();

}  // namespace bindingtest
