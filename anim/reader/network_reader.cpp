/*
 * Turns an XML network description into a Network. The text is parsed, include instructions are
 * replaced in effect by the nodes of their files, and the tree is walked once into an element
 * table that everything after it addresses by index. Ids are indexed and parameters declared
 * before the first blend_node is read, because links and "#name" values are resolved while nodes
 * are being built. Reading then recurses: readNode hands an element to the reader registered for
 * its type, which can call back for its children. Event declarations form a stack along that
 * recursion, so a node sees its own and those of the elements around it. The state of a read lives
 * in members of NetworkReader, so one reader serves one read at a time.
 */
#include "anim/reader/network_reader.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "anim/event/event.h"
#include "anim/network/network.h"
#include "anim/network/state_machine_node.h"
#include "anim/reader/default_network.h"
#include "anim/reader/node_readers.h"
#include "anim/reader/read_values.h"
#include "core/cstl/strings.h"
#include "core/vel/path.h"
#include "core/vel/trace.h"
#include "fs/async/file.h"
#include "fs/async/mount_table.h"

namespace anim {

namespace {

// pugixml drops processing instructions by default; without parse_pi no include instruction would
// reach expandIncludes.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_pi;
// 116 for pugixml's parse_default plus 1 for parse_pi.
static_assert(kParseOptions == 117, "the files are read with the default options and processing instructions");

// Inline: the names compared, of settings and types, are a few letters long
// and mostly differ in the first, where a call to strcmp cost more than the comparing.
bool same(const char* a, const char* b) {
  while (*a && *a == *b) ++a, ++b;
  // The loop stops at the first difference or at the end of a, so the texts are equal only if both
  // stand at their terminator: "in" against "int" stops at 0 and 't' and gives false.
  return *a == *b;
}

// Only a text with "<?include" in it can hold an include instruction; the
// walk that looks for them is left out for the others. A '?' stands only in
// instructions and is rare, so it is looked for first.
bool mayInclude(const char* text, std::size_t length) {
  const char* end = text + length;
  // The test at > text keeps at[-1] inside the text when it begins with '?'. The match is by
  // prefix, so "<?includes" also gives true; that costs a walk and no more, as expandIncludes
  // compares the whole name.
  for (const char* at = text; (at = static_cast<const char*>(std::memchr(at, '?', end - at))); ++at)
    if (at > text && at[-1] == '<' && std::strncmp(at + 1, "include", 7) == 0) return true;
  return false;
}

// The text, length bytes before its first zero byte, is read as UTF-8, as
// load_string reads it, but parsed where it lies instead of in a copy: the
// document's strings then point into the buffer, which must outlive it.
bool parseInPlace(pugi::xml_document& document, std::vector<char>& text, std::size_t length) {
  return static_cast<bool>(document.load_buffer_inplace(text.data(), length, kParseOptions, pugi::encoding_utf8));
}

// False when there is no mount table, or the file cannot be opened, read or parsed. An empty file
// skips the read and fails in the parse, which wants a document element. The strings of document
// point into text, so the caller keeps text unchanged for as long as it uses the document.
bool loadFile(const char* path, pugi::xml_document& document, std::vector<char>& text, bool& includes) {
  fs::async::MountTable* table = fs::async::MountTable::get();
  fs::async::File* file = table ? table->openFile(path) : nullptr;
  if (!file) return false;
  std::uint32_t size = file->getSize();
  // The one is a size_t so that, where size_t is 64 bits wide, the largest 32-bit size does not
  // wrap to 0 when room for the terminator is added.
  text.resize(size + std::size_t{1});
  bool read = size == 0 || file->readSync(0, size, text.data());
  // Closed before the result is tested, so that a failed read does not leave the file open.
  file->close();
  if (!read) return false;
  text[size] = 0;
  const std::size_t length = std::strlen(text.data());
  // Must come before the parse, which writes terminators and decoded characters into this same
  // buffer.
  includes = mayInclude(text.data(), length);
  return parseInPlace(document, text, length);
}

// The files being included, outermost first, in their normal form.
using IncludeChain = std::vector<std::string>;

// Declared ahead because it and includeFile call each other, once per level of nesting.
bool expandIncludes(pugi::xml_node node, const char* path, IncludeChain& chain);

// Loads the file an instruction names, expands that file's own includes first, and copies its top
// nodes in front of the instruction. The name is taken relative to the folder of path, the file
// holding the instruction. False gives up the whole expansion, and the tree may then be partly
// expanded.
bool includeFile(pugi::xml_node instruction, const char* path, IncludeChain& chain) {
  char folder[vel::path::kMaxPath];
  char target[vel::path::kMaxPath];
  char normal[vel::path::kMaxPath];
  if (!vel::path::getDirectory(folder, path) ||
      !vel::path::combine(target, folder[0] ? folder : ".", instruction.value()) ||
      !fs::async::normalizePath(target, normal)) {
    vel::tracef("anim network: the include \"%s\" in %s makes no path", instruction.value(), path);
    return false;
  }
  // The normal forms are compared, so two spellings of one file count as the same. The chain holds
  // just the files still open, so a file may be included twice side by side but not from within
  // itself.
  for (const std::string& open : chain) {
    if (open == normal) {
      vel::tracef("anim network: %s includes itself through \"%s\"", path, instruction.value());
      return false;
    }
  }
  // With the outermost document in the chain its size is 1 at a first-level include, so nesting to
  // exactly kMaxIncludeDepth levels still passes.
  if (chain.size() > NetworkReader::kMaxIncludeDepth) {
    vel::tracef("anim network: includes nest deeper than %u at \"%s\" in %s", NetworkReader::kMaxIncludeDepth,
                instruction.value(), path);
    return false;
  }
  // Both end with this call; the copies made below survive them because pugixml duplicates the
  // strings of nodes copied between documents.
  pugi::xml_document included;
  std::vector<char> text;
  bool nested = false;
  if (!loadFile(target, included, text, nested)) {
    vel::tracef("anim network: the include %s of %s cannot be read", target, path);
    return false;
  }
  // A file without includes cannot lead back to an open one, so it needs neither the walk nor a
  // place in the chain.
  if (nested) {
    chain.emplace_back(normal);
    bool expanded = expandIncludes(included, target, chain);
    chain.pop_back();
    if (!expanded) return false;
  }
  pugi::xml_node parent = instruction.parent();
  // Inserting before the fixed instruction keeps the file's order: tops a and b end up as a, b,
  // instruction. It also puts the copies behind the walk in expandIncludes, which goes on to the
  // instruction's next sibling, so an include instruction copied along with them is not expanded a
  // second time.
  for (pugi::xml_node top = included.first_child(); top; top = top.next_sibling()) {
    if (!parent.insert_copy_before(top, instruction)) {
      vel::tracef("anim network: the include %s of %s cannot be copied in", target, path);
      return false;
    }
  }
  return true;
}

// Walks the tree depth first in document order and stops at the first include that fails. Expanded
// instructions stay in the tree.
bool expandIncludes(pugi::xml_node node, const char* path, IncludeChain& chain) {
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
    if (child.type() == pugi::node_pi && same(child.name(), "include")) {
      if (!includeFile(child, path, chain)) return false;
    } else if (!expandIncludes(child, path, chain)) {
      return false;
    }
  }
  return true;
}

// Starts the chain with the document itself, so that an include leading back to it is refused. A
// path with no normal form leaves the chain empty and expansion goes ahead without that entry.
bool expandFrom(pugi::xml_document& document, const char* path) {
  IncludeChain chain;
  char normal[vel::path::kMaxPath];
  if (fs::async::normalizePath(path, normal)) chain.emplace_back(normal);
  return expandIncludes(document, path, chain);
}

using detail::ElementTable;
using detail::Key;
using detail::kNone;
using detail::Tag;

// Has to cut an id at the same length as idKey, or a link to an overlong id would not match its
// entry in idIndex_.
void idOf(const char* text, char out[NetworkReader::kIdSize]) {
  cstl::copyStringBounded(out, text, NetworkReader::kIdSize);
}

// An id as the table keeps it, its significant characters, in the document's text.
std::string_view idKey(const char* text) { return {text, ::strnlen(text, NetworkReader::kIdSize - 1)}; }

// The parameter a "#name" value refers to, or null for a literal.
const char* reference(const char* value) { return value && value[0] == '#' ? value + 1 : nullptr; }

// A literal number, or "#name" for the current value of a declared float. The value is taken now
// and not bound, so later changes of the parameter do not reach it. Without a holder a reference
// gives 0. The text must not be null; an absent attribute arrives as "".
float floatAttribute(const char* text, const GlobalParameterHolder* h) {
  if (text[0] != '#') return readFloat(text);
  float value = 0;
  if (h) h->floats()->get(text + 1, value);
  return value;
}

// The receivers bit of a receiver word, 0 for a word the declarations have not looked for.
std::uint8_t receiverOf(const char* word) {
  // The words here must stay the ones setNodes turns into bits: for a nonzero result takeEvents
  // tests the bit and does not search the word list.
  if (same(word, "state")) return EventDeclaration::kStates;
  if (same(word, "animation")) return EventDeclaration::kAnimations;
  return 0;
}

}  // namespace

// Here load_string copies the text, so the document owns its strings and the caller may drop text
// afterwards. Includes are resolved with "." standing for the path of the text. After false the
// document may be partly filled.
bool parseNetworkText(pugi::xml_document& document, const char* text) {
  if (!text || !document.load_string(text, kParseOptions)) return false;
  return !mayInclude(text, std::strlen(text)) || expandFrom(document, ".");
}

NetworkReadContext::NetworkReadContext(const ElementTable& elements)
    : elements_(elements), holder_(new GlobalParameterHolder(NetworkReader::kParameterCapacity)) {}

NetworkReadContext::~NetworkReadContext() { delete holder_; }

// Ownership passes to the caller; the destructor then finds null and deletes nothing.
GlobalParameterHolder* NetworkReadContext::release() {
  GlobalParameterHolder* h = holder_;
  holder_ = nullptr;
  return h;
}

// Walks the params three times: to count them, to enter the first declaration of each name, and to
// put the values into the holders by type. The entries are complete before the last walk, so the
// pointers it takes into declarations_ stay valid.
void NetworkReadContext::declare(std::uint32_t network) {
  // The first declaration of each name, found by its hash.
  std::uint32_t count = 0;
  for (std::uint32_t p = elements_.child(network, Tag::kParam); p != kNone; p = elements_.next(p, Tag::kParam)) ++count;
  declarations_.reserve(count);
  byName_.reset(count);
  for (std::uint32_t p = elements_.child(network, Tag::kParam); p != kNone; p = elements_.next(p, Tag::kParam)) {
    const std::string_view name = elements_.value(p, Key::kName);
    const auto next = static_cast<std::uint32_t>(declarations_.size());
    // insert returns the index a name already has. For the names a, b, a the third call offers 2
    // and gets 0 back, so the repeated a is not entered.
    if (byName_.insert(name, next) == next) declarations_.push_back({name, p});
  }
  // Where each value lands, kept for the references that bind to it.
  auto added = [](auto* holder, const char* name, const auto& value) {
    using Holder = std::remove_pointer_t<decltype(holder)>;
    // A name already in the holder, or one that add refuses, yields kNotFound, and references to
    // it then fail to bind. Otherwise the last slot is expected to be the new one; its name is
    // checked, and a search by name settles it if they differ.
    if (holder->find(name) != Holder::kNotFound || !holder->add(name, value)) return Holder::kNotFound;
    const std::uint32_t index = holder->count() - 1;
    return holder->name(index) && same(holder->name(index), name) ? index : holder->find(name);
  };
  for (std::uint32_t p = elements_.child(network, Tag::kParam); p != kNone; p = elements_.next(p, Tag::kParam)) {
    const char* name = elements_.value(p, Key::kName);
    auto* d = const_cast<Declaration*>(entryOf(name));
    // A repeated name finds the entry of its first declaration, whose element differs, so a later
    // value does not replace the first.
    if (!d || d->element != p) continue;
    const char* type = elements_.value(p, Key::kType);
    const char* value = elements_.find(p, Key::kValue);
    if (same(type, "float")) {
      d->type = Type::kFloat;
      // A float without a value keeps its type but gets no place in the holder, whereas the other
      // types below fall back to an empty text.
      if (value) d->held = added(holder_->floats(), name, readFloat(value));
    } else if (same(type, "string")) {
      d->type = Type::kString;
      d->held = added(holder_->strings(), name, StringWrapper(value ? value : ""));
    } else if (same(type, "int") || same(type, "enum")) {
      // Both kinds share the unsigned holder; the type keeps them apart, because readEnumSetting
      // accepts references to enums alone.
      d->type = same(type, "int") ? Type::kInt : Type::kEnum;
      d->held = added(holder_->unsignedInts(), name, readUnsigned(value ? value : ""));
    }
  }
}

// The pointer leads into declarations_, so it must not be held while entries are being added.
const NetworkReadContext::Declaration* NetworkReadContext::entryOf(const char* name) const {
  const std::uint32_t d = byName_.find(name);
  return d == kNone ? nullptr : &declarations_[d];
}

// Finds where a reference binds. The declaration must have the wanted type, so a float setting
// that names a string parameter is not bound. In the context's own holder the index recorded by
// declare is used; in another holder the name is searched for, since its order may differ.
template <typename T>
std::uint32_t NetworkReadContext::boundIndex(const char* ref, Type type, ParameterHolder<T>* holder,
                                             ParameterHolder<T>* own) const {
  const Declaration* d = entryOf(ref);
  if (!d || d->type != type || !holder) return ParameterHolder<T>::kNotFound;
  return holder == own ? d->held : holder->find(ref);
}

std::uint32_t NetworkReadContext::declarationOf(const char* name) const {
  const Declaration* d = entryOf(name);
  return d ? d->element : kNone;
}

// Compares the type attribute's text and not Declaration::type, so it also finds types that
// declare has no branch for.
std::uint32_t NetworkReadContext::referenced(const char* ref, const char* typeWord) const {
  std::uint32_t d = declarationOf(ref);
  return d != kNone && same(elements_.value(d, Key::kType), typeWord) ? d : kNone;
}

bool NetworkReadContext::isDeclared(const char* name, const char* typeWord) const {
  return referenced(name, typeWord) != kNone;
}

pugi::xml_node NetworkReadContext::findDeclaration(const char* name) const {
  std::uint32_t d = declarationOf(name);
  return d == kNone ? pugi::xml_node() : elements_.node(d);
}

// Of several params with one name the first counts. kNone as element gives kNone, so a missing
// element can be passed straight through.
std::uint32_t NetworkReadContext::settingOf(std::uint32_t element, const char* name) const {
  if (element == kNone) return kNone;
  for (std::uint32_t p = elements_.child(element, Tag::kParam); p != kNone; p = elements_.next(p, Tag::kParam))
    if (same(elements_.value(p, Key::kName), name)) return p;
  return kNone;
}

// Looks up several settings in one walk; params[i] receives the param called names[i], or kNone.
// For the names speed, loop and the params loop, speed, speed, params[0] is the second param and
// params[1] the first. The names should differ, since the search stops at the first that matches.
void NetworkReadContext::findSettings(std::uint32_t element, const char* const* names, std::uint32_t count,
                                      std::uint32_t* params) const {
  std::fill(params, params + count, kNone);
  if (element == kNone) return;
  for (std::uint32_t p = elements_.child(element, Tag::kParam); p != kNone; p = elements_.next(p, Tag::kParam)) {
    const char* name = elements_.value(p, Key::kName);
    for (std::uint32_t i = 0; i < count; ++i) {
      if (same(name, names[i])) {
        if (params[i] == kNone) params[i] = p;
        break;
      }
    }
  }
}

bool NetworkReadContext::readFloatParameter(std::uint32_t element, const char* name, Accessor<float>& out,
                                            ParameterHolder<float>* holder) const {
  return readFloatSetting(settingOf(element, name), out, holder);
}

// On false out is untouched, so a default the caller put there stays. A value such as "#speed"
// ties the accessor to the parameter's slot in holder, while "0.5" is converted here and becomes a
// constant.
bool NetworkReadContext::readFloatSetting(std::uint32_t p, Accessor<float>& out, ParameterHolder<float>* holder) const {
  if (p == kNone) return false;
  const char* value = elements_.find(p, Key::kValue);
  if (const char* ref = reference(value)) {
    std::uint32_t index = boundIndex(ref, Type::kFloat, holder, holder_->floats());
    if (index == ParameterHolder<float>::kNotFound) return false;
    out = Accessor<float>(holder, index, 0.0f, true);
    return true;
  }
  if (!value) return false;
  out = Accessor<float>(readFloat(value));
  return true;
}

// Unlike the float version, a param without a value attribute succeeds and gives an empty string.
bool NetworkReadContext::readStringParameter(std::uint32_t element, const char* name, Accessor<StringWrapper>& out,
                                             ParameterHolder<StringWrapper>* holder) const {
  std::uint32_t p = settingOf(element, name);
  if (p == kNone) return false;
  const char* value = elements_.value(p, Key::kValue);
  if (const char* ref = reference(value)) {
    std::uint32_t index = boundIndex(ref, Type::kString, holder, holder_->strings());
    if (index == ParameterHolder<StringWrapper>::kNotFound) return false;
    out = Accessor<StringWrapper>(holder, index, StringWrapper(), true);
    return true;
  }
  out = Accessor<StringWrapper>(StringWrapper(value));
  return true;
}

// Gives the text itself instead of an accessor, with a reference resolved at once. The pointer
// leads into the holder or the document's text, so a caller that needs it beyond the read has to
// copy it.
bool NetworkReadContext::readTextOnce(std::uint32_t element, const char* name, ParameterHolder<StringWrapper>* holder,
                                      const char*& text) const {
  std::uint32_t p = settingOf(element, name);
  if (p == kNone) return false;
  const char* value = elements_.value(p, Key::kValue);
  if (const char* ref = reference(value)) {
    std::uint32_t index = boundIndex(ref, Type::kString, holder, holder_->strings());
    if (index == ParameterHolder<StringWrapper>::kNotFound) return false;
    text = holder->value(index).c_str();
    return true;
  }
  text = value;
  return true;
}

bool NetworkReadContext::readEnumParameter(std::uint32_t element, const char* name, Accessor<unsigned int>& out,
                                           const std::map<std::string, unsigned int>& flags) const {
  return readEnumSetting(settingOf(element, name), out, flags);
}

// A reference is resolved through the text of its declaration, not the number stored in the
// holder, because the words can be read only with the flags of the setting that uses them. The
// result is a constant, not bound to the parameter.
bool NetworkReadContext::readEnumSetting(std::uint32_t p, Accessor<unsigned int>& out,
                                         const std::map<std::string, unsigned int>& flags) const {
  if (p == kNone) return false;
  const char* text = elements_.value(p, Key::kValue);
  if (const char* ref = reference(text)) {
    const Declaration* d = entryOf(ref);
    if (!d || d->type != Type::kEnum) return false;
    text = elements_.value(d->element, Key::kValue);
  }
  unsigned int bits = 0;
  if (!readFlags(text, flags, bits)) return false;
  out = Accessor<unsigned int>(bits);
  return true;
}

// The overloads taking a pugixml node look up its element first; a node outside the table becomes
// kNone and ends as false.
bool NetworkReadContext::readFloatParameter(pugi::xml_node element, const char* name, Accessor<float>& out,
                                            ParameterHolder<float>* holder) const {
  return readFloatParameter(elements_.indexOf(element), name, out, holder);
}

bool NetworkReadContext::readStringParameter(pugi::xml_node element, const char* name, Accessor<StringWrapper>& out,
                                             ParameterHolder<StringWrapper>* holder) const {
  return readStringParameter(elements_.indexOf(element), name, out, holder);
}

bool NetworkReadContext::readEnumParameter(pugi::xml_node element, const char* name, Accessor<unsigned int>& out,
                                           const std::map<std::string, unsigned int>& flags) const {
  return readEnumParameter(elements_.indexOf(element), name, out, flags);
}

NetworkReader::NetworkReader() {
  for (INodeReader* r : makeNodeReaders()) registerReader(r);
}

NetworkReader::~NetworkReader() = default;

// Takes ownership whatever the outcome: a reader whose type name is already registered, ignoring
// case, is deleted here, so the caller must not touch it after false.
bool NetworkReader::registerReader(INodeReader* reader) {
  if (!reader) return false;
  if (findReader(reader->typeName())) {
    delete reader;
    return false;
  }
  const char* name = reader->typeName();
  readers_.push_back(
      {std::unique_ptr<INodeReader>(reader), name, cstl::compareNoCase(name, "StateMachine") == 0});
  return true;
}

const NetworkReader::Registered* NetworkReader::find(const char* type) const {
  // Inline, letter by letter, to the first letter that differs: a read
  // asks this once for every node it builds, and the names differ early.
  for (const Registered& r : readers_) {
    std::size_t i = 0;
    while (r.name[i] && cstl::foldAscii(r.name[i]) == cstl::foldAscii(type[i])) ++i;
    // The loop ends at a difference or at the end of r.name, so both must have ended to match:
    // "Clip" against "ClipX" stops at 4 with 'X' left over.
    if (!r.name[i] && !type[i]) return &r;
  }
  return nullptr;
}

INodeReader* NetworkReader::findReader(const char* type) const {
  const Registered* r = find(type);
  return r ? r->reader.get() : nullptr;
}

// The document's strings lie in text_, so text_ has to stay as it is until read returns.
Network* NetworkReader::readFile(const char* path, const ReadArguments& args) {
  pugi::xml_document document;
  bool includes = false;
  if (!path || !loadFile(path, document, text_, includes)) {
    vel::tracef("anim network: %s cannot be read", path ? path : "(no path)");
    return nullptr;
  }
  // The reason for the failure was traced where the include failed.
  if (includes && !expandFrom(document, path)) return nullptr;
  Network* n = read(document, args);
  if (!n) vel::tracef("anim network: %s makes no network", path);
  return n;
}

// Works on a copy, terminator included, because the parse writes into its buffer and the caller's
// text is const.
Network* NetworkReader::readText(const char* text, const ReadArguments& args) {
  pugi::xml_document document;
  const std::size_t length = text ? std::strlen(text) : 0;
  if (text) text_.assign(text, text + length + 1);
  // The includes are looked for in the caller's text, since by then the parse has overwritten
  // parts of text_.
  if (!text || !parseInPlace(document, text_, length) ||
      (mayInclude(text, length) && !expandFrom(document, "."))) {
    vel::tracef("anim network: the text is no readable network document");
    return nullptr;
  }
  Network* n = read(document, args);
  if (!n) vel::tracef("anim network: the text makes no network");
  return n;
}

// Every "blend_node" element with an id, in document order; of equal ids the index keeps the last.
void NetworkReader::registerIds() {
  // Element 0 is the anim_network node itself, so the search starts below it.
  for (std::uint32_t e = 1; e < elements_.size(); ++e) {
    if (elements_.tag(e) != Tag::kBlendNode) continue;
    if (const char* id = elements_.find(e, Key::kId)) {
      ids_.push_back({{}, e});
      idOf(id, ids_.back().id);
    }
  }
  // The index keeps views of the characters inside the entries of ids_. It is filled after the
  // last push_back, as a growing vector would move the entries away from under it.
  idIndex_.reset(ids_.size());
  for (const Id& id : ids_) idIndex_.assign(id.id, id.element);
}

// Ends one read and readies the next: read calls it first and again on each way out. Deleting the
// context also deletes a holder that has not been released.
void NetworkReader::clearRead() {
  context_.reset();
  events_.clear();
  machines_.clear();
  ids_.clear();
  idIndex_.reset(0);
  reading_ = kNone;
}

Network* NetworkReader::read(pugi::xml_document& document, const ReadArguments& args) {
  clearRead();
  pugi::xml_node network = document.child("anim_network");
  if (!network) return nullptr;
  elements_.build(network);
  // One flag per element, so it has to follow build, which fixes their number.
  building_.assign(elements_.size(), 0);
  registerIds();
  std::uint32_t rootElement = elements_.child(0, Tag::kBlendNode);
  if (rootElement == kNone) {
    clearRead();
    return nullptr;
  }
  context_ = std::make_unique<NetworkReadContext>(elements_);
  context_->declare(0);
  Node* root = readNode(rootElement, args);
  if (!root) {
    clearRead();
    return nullptr;
  }
  context_->holder()->compact();
  // release must come before clearRead; otherwise the context would delete the holder that the
  // accessors in the finished nodes may be bound to.
  auto* result = new Network(root, context_->release());
  // A machine is recorded once its reader returns, so machines nested in another are added before
  // the one around them.
  for (StateMachineNode* m : machines_) result->addStateMachine(m);
  clearRead();
  return result;
}

// Node readers tend to ask about the element they were just given, and that is answered by one
// address comparison, without the table by address that indexOf makes on first use.
std::uint32_t NetworkReader::elementOf(pugi::xml_node node) const {
  if (reading_ != kNone && elements_.address(reading_) == detail::addressOf(node)) return reading_;
  return elements_.indexOf(node);
}

// Follows a single link: a link attribute on the target is not followed further. An unknown id
// gives the element itself, which is then read by its own attributes.
std::uint32_t NetworkReader::followLink(std::uint32_t element) const {
  const char* link = elements_.find(element, Key::kLink);
  if (!link) return element;
  std::uint32_t known = idIndex_.find(idKey(link));
  return known == kNone ? element : known;
}

pugi::xml_node NetworkReader::followLink(pugi::xml_node element) const {
  std::uint32_t e = elementOf(element);
  return e == kNone ? element : elements_.node(followLink(e));
}

// Builds the node of a blend_node, or of the one its link names, and returns null for kNone, an
// unknown type, a link cycle or a reader that fails. Children are built by the same function from
// within the reader's read call.
Node* NetworkReader::readNode(std::uint32_t element, const ReadArguments& args) {
  if (element == kNone) return nullptr;
  element = followLink(element);
  const char* type = elements_.value(element, Key::kType);
  const Registered* reader = find(type);
  if (!reader) {
    vel::tracef("anim network: a blend_node of type \"%s\" has no reader", type);
    return nullptr;
  }
  // A link to an element being read would build it inside itself without end.
  if (building_[element]) {
    vel::tracef("anim network: a link leads back into the blend_node \"%s\"", elements_.value(element, Key::kId));
    return nullptr;
  }
  // Pushed before the reader runs, so that the element's events also apply to the nodes built
  // below it, and popped by count afterwards even if the reader fails.
  std::uint32_t pushed = pushEventDeclarations(element);
  // Nested calls overwrite reading_, so the outer element is kept here and put back for the rest
  // of the outer reader's work.
  const std::uint32_t outer = reading_;
  reading_ = element;
  building_[element] = 1;
  Node* node = reader->reader->read(elements_.node(element), *this, args);
  // Cleared again because the flag marks elements in progress, not finished ones: two links to one
  // element are allowed and build two nodes.
  building_[element] = 0;
  reading_ = outer;
  popEventDeclarations(pushed);
  if (!node) {
    vel::tracef("anim network: the %s blend_node \"%s\" is not built", reader->reader->typeName(),
                elements_.value(element, Key::kId));
    return nullptr;
  }
  // The cast relies on the reader registered under the type StateMachine returning a
  // StateMachineNode.
  if (reader->machine) machines_.push_back(static_cast<StateMachineNode*>(node));
  return node;
}

Node* NetworkReader::readNode(pugi::xml_node element, const ReadArguments& args) {
  return readNode(elementOf(element), args);
}

// Goes down two levels: the first child with the tag, then the first blend_node in it. If either
// is missing the result is null, with nothing traced.
Node* NetworkReader::readChildNode(std::uint32_t element, Tag child, const ReadArguments& args) {
  std::uint32_t holder = element == kNone ? kNone : elements_.child(element, child);
  return holder == kNone ? nullptr : readNode(elements_.child(holder, Tag::kBlendNode), args);
}

Node* NetworkReader::readChildNode(pugi::xml_node element, const char* child, const ReadArguments& args) {
  std::uint32_t e = elementOf(element);
  std::uint32_t holder = e == kNone ? kNone : elements_.child(e, child);
  return holder == kNone ? nullptr : readNode(elements_.child(holder, Tag::kBlendNode), args);
}

float NetworkReader::readFloatAttribute(std::uint32_t element, Key key) const {
  return floatAttribute(elements_.value(element, key), parameters());
}

float NetworkReader::readFloatAttribute(pugi::xml_node element, const char* name) const {
  return floatAttribute(element.attribute(name).value(), parameters());
}

GlobalParameterHolder* NetworkReader::parameters() const { return context_ ? context_->holder() : nullptr; }

// Fills d from an event element. False means the event is to be skipped: it has no name, an
// unknown type, or neither a type nor both start and end. d is reset first because
// readEventDeclarations reuses one object for all its events.
bool NetworkReader::readDeclaration(std::uint32_t e, EventDeclaration& d) const {
  d = EventDeclaration{};
  d.name = elements_.value(e, Key::kName);
  if (!d.name[0]) return false;
  if (const char* t = elements_.find(e, Key::kType)) {
    if (cstl::compareNoCase(t, "START") == 0) {
      // The three named kinds are fractions of the owner's range, worked out in takeEvents: over a
      // range from 10 to 30, START lies at 10, END at 30 and ALL covers 10 to 30.
      d.kind = EventDeclaration::kStart, d.relative = true, d.start = d.end = 0;
    } else if (cstl::compareNoCase(t, "END") == 0) {
      d.kind = EventDeclaration::kEnd, d.relative = true, d.start = d.end = 1;
    } else if (cstl::compareNoCase(t, "ALL") == 0) {
      d.kind = EventDeclaration::kAll, d.relative = true, d.start = 0, d.end = 1;
    } else {
      return false;
    }
  } else {
    if (!elements_.find(e, Key::kStart) || !elements_.find(e, Key::kEnd)) return false;
    d.kind = EventDeclaration::kRanged;
    d.start = readFloatAttribute(e, Key::kStart);
    d.end = readFloatAttribute(e, Key::kEnd);
    d.relative = readInt(elements_.value(e, Key::kRelative)) == 1;
  }
  d.setNodes(elements_.value(e, Key::kNodes));
  return true;
}

// Returns how many declarations were added; the caller gives that number to popEventDeclarations,
// in reverse order of the pushes.
std::uint32_t NetworkReader::pushEventDeclarations(std::uint32_t element) {
  std::size_t before = events_.size();
  readEventDeclarations(element, events_);
  return static_cast<std::uint32_t>(events_.size() - before);
}

std::uint32_t NetworkReader::pushEventDeclarations(pugi::xml_node element) {
  std::uint32_t e = elementOf(element);
  return e == kNone ? 0 : pushEventDeclarations(e);
}

void NetworkReader::readEventDeclarations(std::uint32_t element, EventDeclarations& out) const {
  EventDeclaration d;
  for (std::uint32_t e = elements_.child(element, Tag::kEvent); e != kNone; e = elements_.next(e, Tag::kEvent))
    if (readDeclaration(e, d)) out.push_back(d);
}

// The declarations must not lie in events_ itself, since a vector cannot insert a range of its own
// elements.
std::uint32_t NetworkReader::pushEventDeclarations(const EventDeclaration* declarations, std::size_t count) {
  events_.insert(events_.end(), declarations, declarations + count);
  return static_cast<std::uint32_t>(count);
}

// A count above the size empties the stack instead of wrapping: with 5 entries, popping 2 leaves 3
// and popping 9 leaves 0.
void NetworkReader::popEventDeclarations(std::uint32_t count) {
  events_.resize(events_.size() - std::min<std::size_t>(count, events_.size()));
}

// Pushes one event for each automatic transition that leaves the named state and returns their
// number for the matching pop. A transition without a source counts as leaving the state with the
// empty name.
std::uint32_t NetworkReader::pushAutoEvents(pugi::xml_node machine, const char* stateName) {
  std::uint32_t m = elementOf(machine);
  if (m == kNone) return 0;
  std::uint32_t n = 0;
  for (std::uint32_t t = elements_.child(m, Tag::kTransition); t != kNone; t = elements_.next(t, Tag::kTransition)) {
    std::uint32_t source = elements_.child(t, Tag::kSource);
    if (!same(source == kNone ? "" : elements_.value(source, Key::kName), stateName)) continue;
    if (!isAutoTransition(t)) continue;
    pushAutoEvent(t);
    ++n;
  }
  return n;
}

bool NetworkReader::isAutoTransition(std::uint32_t transition) const {
  return std::strstr(elements_.value(transition, Key::kEvent), "_auto") != nullptr;
}

// Takes the range from the transition's own attributes and does not demand them as readDeclaration
// does.
void NetworkReader::pushAutoEvent(std::uint32_t transition) {
  EventDeclaration d;
  d.name = elements_.value(transition, Key::kEvent);
  // With a capital A it matches no receiver word: only the automatic name reaches a clip player.
  d.setNodes("Animation");
  d.kind = EventDeclaration::kRanged;
  d.start = readFloatAttribute(transition, Key::kRangeFrom);
  d.end = readFloatAttribute(transition, Key::kRangeTo);
  d.relative = readInt(elements_.value(transition, Key::kRelative)) == 1;
  events_.push_back(d);
}

// Compares whole words between commas, with case and spaces counting: "state, animation" contains
// "state" but not "animation", as the second word begins with a space. An empty list contains no
// word, not even the empty one.
bool EventDeclaration::hasWord(std::string_view word) const {
  if (!nodes[0]) return false;
  std::string_view rest = nodes;
  for (;;) {
    std::size_t comma = rest.find(',');
    if (rest.substr(0, comma) == word) return true;
    if (comma == std::string_view::npos) return false;
    rest.remove_prefix(comma + 1);
  }
}

// Works out the receivers bits once, so that takeEvents need not search the list for the common
// words. An empty list means the event goes to every receiver. Set the words through here, or the
// bits no longer fit them.
void EventDeclaration::setNodes(const char* words) {
  nodes = words;
  receivers = 0;
  if (!nodes[0]) receivers |= kEveryReceiver;
  if (hasWord("state")) receivers |= kStates;
  if (hasWord("animation")) receivers |= kAnimations;
}

// With no matching event the owner's list is left as it was. entries_ and the segments it points
// to are scratch that the next takeEvents overwrites.
void NetworkReader::attachEvents(const char* word, EventOwner& owner, float rangeStart, float rangeEnd,
                                 const char* automaticName) {
  if (std::uint32_t n = takeEvents(word, rangeStart, rangeEnd, automaticName))
    owner.setEventList(EventList::create(entries_.data(), n));
}

// Collects the declarations on the stack that apply to a receiver and works out their times,
// leaving them in entries_. One applies if it is for every receiver, if its list names the word,
// or if its name equals automaticName, ignoring case.
std::uint32_t NetworkReader::takeEvents(const char* word, float rangeStart, float rangeEnd,
                                        const char* automaticName) {
  std::vector<const EventDeclaration*>& taken = taken_;
  taken.clear();
  const std::uint8_t receiver = receiverOf(word);
  for (const EventDeclaration& d : events_) {
    bool take = (d.receivers & EventDeclaration::kEveryReceiver) ||
                (receiver ? (d.receivers & receiver) != 0 : d.hasWord(word)) ||
                (automaticName && cstl::compareNoCase(d.name, automaticName) == 0);
    if (take) taken.push_back(&d);
  }
  if (taken.empty()) return 0;
  // Sized before the loop because each entry keeps the address of its segment; growing the vector
  // in between would leave those addresses dangling.
  segments_.resize(taken.size());
  entries_.resize(taken.size());
  for (std::size_t i = 0; i < taken.size(); ++i) {
    const EventDeclaration& d = *taken[i];
    TimeSeg& seg = segments_[i];
    seg = {d.start, d.end};
    if (d.relative) {
      // A relative time is a fraction of the range: with a range from 2 to 6, 0.25 to 0.5 becomes
      // 3 to 4. Other times are taken as they are.
      seg.start = rangeStart + (rangeEnd - rangeStart) * d.start;
      seg.end = rangeStart + (rangeEnd - rangeStart) * d.end;
    }
    entries_[i] = {d.name, &seg, 1};
  }
  return static_cast<std::uint32_t>(entries_.size());
}

Network* loadNetwork(const char* path, const ClipSet* clips, const NodeMapping* mapping, std::uint32_t boneCount,
                     std::uint32_t channelCount) {
  if (!path || !path[0]) return createDefaultNetwork(clips, mapping);
  // Kept between calls, so the node readers are registered once and the buffers are reused. Its
  // members hold the state of the current read, so calls must not overlap.
  static NetworkReader reader;
  ReadArguments args{clips, mapping, boneCount, channelCount, 10, 10, 1024};
  return reader.readFile(path, args);
}

}  // namespace anim
