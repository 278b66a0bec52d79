#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "anim/event/event.h"
#include "anim/node/parameters.h"
#include "anim/reader/element_table.h"

// The reader of animation network files: XML documents of parameters, a tree
// of blend nodes, event declarations, links to ids and include instructions.
// Every failure yields no network and one trace line.
namespace anim {

class ClipSet;
class Network;
class Node;
class NetworkReader;
class StateMachineNode;
struct NodeMapping;

struct ReadArguments {
  const ClipSet* clips = nullptr;
  const NodeMapping* mapping = nullptr;
  std::uint32_t boneCount = 0;
  std::uint32_t channelCount = 0;
  std::uint32_t recordCapacity = 10;
  std::uint32_t eventCapacity = 10;
  std::uint32_t queueCapacity = 1024;
};

// Builds one kind of node from its "blend_node" element.
class INodeReader {
 public:
  virtual ~INodeReader() = default;
  virtual Node* read(pugi::xml_node element, NetworkReader& reader, const ReadArguments& args) = 0;
  virtual const char* typeName() const = 0;
};

// One "event" element, or one transition's automatic event. The texts are
// the document's, which outlives the read.
struct EventDeclaration {
  enum Kind : std::uint32_t { kStart = 0, kAll = 1, kEnd = 2, kRanged = 3 };
  // Receivers the node words let in, found once from the words.
  enum Receivers : std::uint8_t { kEveryReceiver = 1, kStates = 2, kAnimations = 4 };
  const char* name = "";
  const char* nodes = "";  // the node words, split at each comma; empty: every receiver
  std::uint32_t kind = kRanged;
  bool relative = false;
  float start = 0;
  float end = 0;
  std::uint8_t receivers = kEveryReceiver;

  // True when the node words hold word exactly.
  bool hasWord(std::string_view word) const;
  void setNodes(const char* words);
};

// The parameters of one read and the settings that refer to them. Elements
// are those of the document being read; the node readers of this library
// name them by their place in the reader's element table.
class NetworkReadContext {
 public:
  explicit NetworkReadContext(const detail::ElementTable& elements);
  ~NetworkReadContext();
  NetworkReadContext(const NetworkReadContext&) = delete;
  NetworkReadContext& operator=(const NetworkReadContext&) = delete;

  // Each false when the setting is absent or unreadable, out left as it was.
  bool readFloatParameter(pugi::xml_node element, const char* name, Accessor<float>& out,
                          ParameterHolder<float>* holder) const;
  bool readStringParameter(pugi::xml_node element, const char* name, Accessor<StringWrapper>& out,
                           ParameterHolder<StringWrapper>* holder) const;
  bool readEnumParameter(pugi::xml_node element, const char* name, Accessor<unsigned int>& out,
                         const std::map<std::string, unsigned int>& flags) const;
  bool readFloatParameter(std::uint32_t element, const char* name, Accessor<float>& out,
                          ParameterHolder<float>* holder) const;
  bool readStringParameter(std::uint32_t element, const char* name, Accessor<StringWrapper>& out,
                           ParameterHolder<StringWrapper>* holder) const;
  bool readEnumParameter(std::uint32_t element, const char* name, Accessor<unsigned int>& out,
                         const std::map<std::string, unsigned int>& flags) const;
  // The first "param" child of each of count names, kNone for none, in one
  // pass over the children; and the float and flag readers above for a
  // setting found so (kNone: absent).
  void findSettings(std::uint32_t element, const char* const* names, std::uint32_t count,
                    std::uint32_t* params) const;
  bool readFloatSetting(std::uint32_t param, Accessor<float>& out, ParameterHolder<float>* holder) const;
  bool readEnumSetting(std::uint32_t param, Accessor<unsigned int>& out,
                       const std::map<std::string, unsigned int>& flags) const;
  // A text setting read once, as its current text (null when its parameter
  // holds none), without the copy an accessor makes.
  bool readTextOnce(std::uint32_t element, const char* name, ParameterHolder<StringWrapper>* holder,
                    const char*& text) const;
  bool isDeclared(const char* name, const char* typeWord) const;
  pugi::xml_node findDeclaration(const char* name) const;

  // The "param" children of "anim_network", first declaration of a name wins.
  void declare(std::uint32_t network);
  GlobalParameterHolder* holder() const { return holder_; }
  GlobalParameterHolder* release();

 private:
  enum class Type : std::uint8_t { kOther, kFloat, kString, kEnum, kInt };
  struct Declaration {
    std::string_view name;
    std::uint32_t element;
    Type type = Type::kOther;
    // Its value's index in the holder of its type, as find would give it; kNotFound for none.
    std::uint32_t held = ParameterHolder<float>::kNotFound;
  };
  const Declaration* entryOf(const char* name) const;
  // The holder index a "#name" reference of a float or text setting binds
  // to, or kNotFound; own is the context's holder of that kind.
  template <typename T>
  std::uint32_t boundIndex(const char* ref, Type type, ParameterHolder<T>* holder, ParameterHolder<T>* own) const;
  // The first "param" child of the element with that name.
  std::uint32_t settingOf(std::uint32_t element, const char* name) const;
  std::uint32_t declarationOf(const char* name) const;
  // The declaring element of a "#name" value whose declaration has the type word.
  std::uint32_t referenced(const char* ref, const char* typeWord) const;

  const detail::ElementTable& elements_;
  std::vector<Declaration> declarations_;  // the first of each name, in document order
  detail::NameIndex byName_;
  GlobalParameterHolder* holder_;
};

class NetworkReader {
 public:
  // Include chains end here, and a file may not include itself on the way.
  static constexpr std::uint32_t kMaxIncludeDepth = 16;
  static constexpr std::uint32_t kIdSize = 32;
  static constexpr std::uint32_t kMaxRandomEntries = 128;
  static constexpr std::uint32_t kParameterCapacity = 100;

  NetworkReader();
  ~NetworkReader();
  NetworkReader(const NetworkReader&) = delete;
  NetworkReader& operator=(const NetworkReader&) = delete;

  // False, and the reader deleted, when one of that type name is registered.
  bool registerReader(INodeReader* reader);
  INodeReader* findReader(const char* type) const;

  Network* readFile(const char* path, const ReadArguments& args);
  Network* readText(const char* text, const ReadArguments& args);
  Network* read(pugi::xml_document& document, const ReadArguments& args);

  // For the node readers.
  Node* readNode(pugi::xml_node element, const ReadArguments& args);
  Node* readChildNode(pugi::xml_node element, const char* child, const ReadArguments& args);
  float readFloatAttribute(pugi::xml_node element, const char* name) const;
  GlobalParameterHolder* parameters() const;
  const NetworkReadContext& context() const { return *context_; }
  std::uint32_t pushEventDeclarations(pugi::xml_node element);
  void popEventDeclarations(std::uint32_t count);
  std::uint32_t pushAutoEvents(pugi::xml_node machine, const char* stateName);
  void attachEvents(const char* word, EventOwner& owner, float rangeStart, float rangeEnd, const char* automaticName);
  // The same in two steps, for a receiver made with its events in its own
  // block: the events it takes, valid until the next take or attach.
  std::uint32_t takeEvents(const char* word, float rangeStart, float rangeEnd, const char* automaticName);
  const EventList::Entry* takenEvents() const { return entries_.data(); }
  // The element an element's "link" names, or the element itself.
  pugi::xml_node followLink(pugi::xml_node element) const;

  // The same on the reader's table of the document's elements, which the
  // node readers of this library use.
  const detail::ElementTable& elements() const { return elements_; }
  // The element of a node of the document, found at once for the node being read.
  std::uint32_t elementOf(pugi::xml_node node) const;
  Node* readNode(std::uint32_t element, const ReadArguments& args);
  Node* readChildNode(std::uint32_t element, detail::Tag child, const ReadArguments& args);
  float readFloatAttribute(std::uint32_t element, detail::Key key) const;
  std::uint32_t followLink(std::uint32_t element) const;
  std::uint32_t pushEventDeclarations(std::uint32_t element);
  // The same in two steps, for declarations pushed many times in one read
  // (a group's, once for each of its states): they are read once.
  using EventDeclarations = std::vector<EventDeclaration>;
  void readEventDeclarations(std::uint32_t element, EventDeclarations& out) const;
  std::uint32_t pushEventDeclarations(const EventDeclaration* declarations, std::size_t count);
  // One transition's automatic event, for a machine reader that has picked
  // out each state's transitions whose event has "_auto" beforehand.
  bool isAutoTransition(std::uint32_t transition) const;
  void pushAutoEvent(std::uint32_t transition);

 private:
  struct Id {
    char id[kIdSize];
    std::uint32_t element;
  };
  struct Registered {
    std::unique_ptr<INodeReader> reader;
    const char* name;  // its type name, asked once
    bool machine;
  };
  const Registered* find(const char* type) const;
  bool readDeclaration(std::uint32_t e, EventDeclaration& d) const;
  void registerIds();
  void clearRead();

  std::vector<Registered> readers_;
  std::unique_ptr<NetworkReadContext> context_;
  EventDeclarations events_;
  std::vector<StateMachineNode*> machines_;
  std::vector<Id> ids_;  // in document order; the index keeps the last of equal ids
  detail::NameIndex idIndex_;
  detail::ElementTable elements_;
  std::uint32_t reading_ = detail::kNone;       // the element whose reader runs
  std::vector<std::uint8_t> building_;          // by element: 1 while its node is being built
  std::vector<const EventDeclaration*> taken_;  // attachEvents' scratch, kept for its room
  std::vector<EventList::Entry> entries_;       // the same
  std::vector<TimeSeg> segments_;
  std::vector<char> text_;                      // the text being read, parsed in place; kept for its room
};

// Parses text and expands its includes relative to ".".
bool parseNetworkText(pugi::xml_document& document, const char* text);

// The network file at path, or without a path the default network of the
// clips; one reader made on first use serves every call.
Network* loadNetwork(const char* path, const ClipSet* clips, const NodeMapping* mapping, std::uint32_t boneCount,
                     std::uint32_t channelCount);

}  // namespace anim
