#pragma once

#include <cstdint>

// The options registry: named, typed settings in named groups, plus one default
// group for options registered without a group. Main thread only.

struct velsOPTION;

namespace vels {

enum OptionType : std::uint16_t {
  kUntyped = 0,
  kInteger = 1,
  kString = 2,
  kBinary = 3,
  kFloat = 4,
  kVector2 = 5,
  kVector3 = 6
};

enum OptionFlags : std::uint16_t { kNeverWritten = 0x8000, kHasIntDefault = 0x4000 };

enum CallbackCode : std::uint32_t { kAttached = 1, kWritten = 2, kAboutToRead = 3, kAboutToSave = 6 };

inline constexpr int kNameCapacity = 32;

using OptionCallback = std::uint32_t (*)(velsOPTION* option, std::uint32_t code, const void* value);

struct OPTION_REGISTRY;

struct OPTION_GROUP {
  char name[kNameCapacity];
  velsOPTION* first;
  OPTION_REGISTRY* registry;
  OPTION_GROUP* next;
};

struct OPTION_REGISTRY {
  char tag[4];  // "CLEV"
  char header1[128];
  char header2[128];
  OPTION_GROUP* groups;
};

bool createRegistry();
void destroyRegistry();
OPTION_REGISTRY* registry();
OPTION_GROUP* defaultGroup();

int addOptionGroup(const char* name);
OPTION_GROUP* findOptionGroup(const char* name);
velsOPTION* findOption(OPTION_GROUP* group, const char* name, bool create);
velsOPTION* getOptionByIndex(const char* group, int index, std::uint16_t* type);

velsOPTION* addOption(const char* group, const char* name);
velsOPTION* addIntOption(const char* group, const char* name);
velsOPTION* addFloatOption(const char* group, const char* name);
velsOPTION* addStringOption(const char* group, const char* name, std::uint16_t maxLength);
velsOPTION* addBinaryOption(const char* group, const char* name, std::uint16_t maxLength);
velsOPTION* addVector2Option(const char* group, const char* name);
velsOPTION* addVector3Option(const char* group, const char* name);

void setOptionDefault(velsOPTION* option, std::int32_t value);
void setOptionDefault(velsOPTION* option, const char* value);
void setOptionDefault(velsOPTION* option, std::uint16_t size, const void* data);
void setOptionDefault(velsOPTION* option, double value);
void setOptionDefault(velsOPTION* option, const std::uint32_t* values);  // vector options
void setOptionCallback(velsOPTION* option, std::uint16_t flags, std::uint16_t p1, std::uint16_t p2,
                       OptionCallback callback);
std::uint32_t callOptionCallback(const char* group, const char* name, std::uint32_t code, const void* value);

int getIntOption(const char* group, const char* name, std::int32_t* out);
// The read of getIntOption through an option already found: the same type
// check and the same about-to-read callback, without the name lookup.
int readIntOption(velsOPTION* option, std::int32_t* out);
int getFloatOption(const char* group, const char* name, float* out);
int getStringOption(const char* group, const char* name, char* buffer, std::uint32_t size);
int getBinaryOption(const char* group, const char* name, void* buffer, std::uint32_t* size);
int getVector2Option(const char* group, const char* name, std::uint32_t out[2]);
int getVector3Option(const char* group, const char* name, std::uint32_t out[3]);

int writeIntOption(const char* group, const char* name, std::int32_t value);
int writeFloatOption(const char* group, const char* name, float value);
int writeStringOption(const char* group, const char* name, const char* value);
int writeBinaryOption(const char* group, const char* name, const void* data, std::uint32_t size);
int writeVector2Option(const char* group, const char* name, const std::uint32_t values[2]);
int writeVector3Option(const char* group, const char* name, const std::uint32_t values[3]);

void removeOption(const char* group, const char* name);

// Counts every change to which options and groups exist (one created, freed or
// a group added), so a held option pointer can be checked before it is read.
std::uint32_t optionLayoutVersion();

// An option looked up by name once and again only after the set of options
// changed: a loop reads it every time without comparing names, and still sees
// an option that appears, goes or is replaced while it runs.
class OptionRef {
 public:
  OptionRef(const char* group, const char* name) : group_(group), name_(name) {}
  velsOPTION* get();

 private:
  const char* group_;
  const char* name_;
  velsOPTION* option_ = nullptr;
  std::uint32_t version_ = 0;
  bool looked_ = false;
};
void clearOptionGroup(OPTION_GROUP* group);
void removeAllOptionGroups();

// Stores a value read back from the options file: the type, both lengths,
// callback parameter 1 and the value (for strings, binary and vectors a copy
// of `length` bytes of data, under the one length rule of stored blocks). The
// flags stay as they are. False when the rule refuses the value or memory
// runs out.
bool setLoadedValue(velsOPTION* option, std::uint16_t type, std::uint16_t length, std::uint16_t maxLength,
                    std::uint16_t param1, const void* data);

// Called when a read or write names an option that is missing or of another type.
void optionNotFound(OPTION_REGISTRY* registry, const char* group, const char* name);

}  // namespace vels

struct velsOPTION {
  char name[vels::kNameCapacity];
  std::uint16_t type;
  std::uint16_t length;
  // The integer or float itself; for strings, binary and vectors an owned block.
  union {
    std::int32_t i;
    float f;
    void* p;
  } value;
  std::int32_t intDefault;
  std::uint16_t maxLength;
  std::uint16_t param1, param2;
  std::uint16_t flags;
  vels::OptionCallback callback;
  vels::OPTION_GROUP* group;
  velsOPTION* next;
};
