#include "anim/reader/network_reader.h"

#include <algorithm>
#include <cstring>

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

constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_pi;
static_assert(kParseOptions == 117, "the files are read with the default options and processing instructions");

bool same(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// Only a text with "<?include" in it can hold an include instruction; the
// walk that looks for them is left out for the others.
bool mayInclude(const char* text) {
  for (const char* at = text; (at = std::strstr(at, "?include")); ++at)
    if (at > text && at[-1] == '<') return true;
  return false;
}

bool loadFile(const char* path, pugi::xml_document& document, bool& includes) {
  fs::async::MountTable* table = fs::async::MountTable::get();
  fs::async::File* file = table ? table->openFile(path) : nullptr;
  if (!file) return false;
  std::uint32_t size = file->getSize();
  std::vector<char> text(size + std::size_t{1});
  bool read = size == 0 || file->readSync(0, size, text.data());
  file->close();
  if (!read) return false;
  text[size] = 0;
  includes = mayInclude(text.data());
  return static_cast<bool>(document.load_string(text.data(), kParseOptions));
}

// The files being included, outermost first, in their normal form.
using IncludeChain = std::vector<std::string>;

bool expandIncludes(pugi::xml_node node, const char* path, IncludeChain& chain);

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
  for (const std::string& open : chain) {
    if (open == normal) {
      vel::tracef("anim network: %s includes itself through \"%s\"", path, instruction.value());
      return false;
    }
  }
  if (chain.size() > NetworkReader::kMaxIncludeDepth) {
    vel::tracef("anim network: includes nest deeper than %u at \"%s\" in %s", NetworkReader::kMaxIncludeDepth,
                instruction.value(), path);
    return false;
  }
  pugi::xml_document included;
  bool nested = false;
  if (!loadFile(target, included, nested)) {
    vel::tracef("anim network: the include %s of %s cannot be read", target, path);
    return false;
  }
  if (nested) {
    chain.emplace_back(normal);
    bool expanded = expandIncludes(included, target, chain);
    chain.pop_back();
    if (!expanded) return false;
  }
  pugi::xml_node parent = instruction.parent();
  for (pugi::xml_node top = included.first_child(); top; top = top.next_sibling()) {
    if (!parent.insert_copy_before(top, instruction)) {
      vel::tracef("anim network: the include %s of %s cannot be copied in", target, path);
      return false;
    }
  }
  return true;
}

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

bool expandFrom(pugi::xml_document& document, const char* path) {
  IncludeChain chain;
  char normal[vel::path::kMaxPath];
  if (fs::async::normalizePath(path, normal)) chain.emplace_back(normal);
  return expandIncludes(document, path, chain);
}

void idOf(const char* text, char out[NetworkReader::kIdSize]) {
  cstl::copyStringBounded(out, text, NetworkReader::kIdSize);
}

bool readDeclaration(pugi::xml_node e, const NetworkReader& reader, EventDeclaration& d) {
  d = EventDeclaration{};
  d.name = e.attribute("name").value();
  if (!d.name[0]) return false;
  pugi::xml_attribute type = e.attribute("type");
  if (type) {
    const char* t = type.value();
    if (cstl::compareNoCase(t, "START") == 0) {
      d.kind = EventDeclaration::kStart, d.relative = true, d.start = d.end = 0;
    } else if (cstl::compareNoCase(t, "END") == 0) {
      d.kind = EventDeclaration::kEnd, d.relative = true, d.start = d.end = 1;
    } else if (cstl::compareNoCase(t, "ALL") == 0) {
      d.kind = EventDeclaration::kAll, d.relative = true, d.start = 0, d.end = 1;
    } else {
      return false;
    }
  } else {
    pugi::xml_attribute start = e.attribute("start"), end = e.attribute("end");
    if (!start || !end) return false;
    d.kind = EventDeclaration::kRanged;
    d.start = reader.readFloatAttribute(e, "start");
    d.end = reader.readFloatAttribute(e, "end");
    d.relative = readInt(e.attribute("relative").value()) == 1;
  }
  d.nodes = e.attribute("nodes").value();
  return true;
}

}  // namespace

bool parseNetworkText(pugi::xml_document& document, const char* text) {
  if (!text || !document.load_string(text, kParseOptions)) return false;
  return !mayInclude(text) || expandFrom(document, ".");
}

NetworkReadContext::NetworkReadContext()
    : holder_(new GlobalParameterHolder(NetworkReader::kParameterCapacity)) {}

NetworkReadContext::~NetworkReadContext() { delete holder_; }

GlobalParameterHolder* NetworkReadContext::release() {
  GlobalParameterHolder* h = holder_;
  holder_ = nullptr;
  return h;
}

void NetworkReadContext::declare(pugi::xml_node network) {
  for (pugi::xml_node p = network.child("param"); p; p = p.next_sibling("param")) {
    const char* name = p.attribute("name").value();
    if (declarations_.count(std::string_view(name))) continue;
    declarations_.emplace(name, p);
    const char* type = p.attribute("type").value();
    pugi::xml_attribute value = p.attribute("value");
    if (same(type, "float")) {
      if (value && holder_->floats()->find(name) == ParameterHolder<float>::kNotFound)
        holder_->floats()->add(name, readFloat(value.value()));
    } else if (same(type, "string")) {
      if (holder_->strings()->find(name) == ParameterHolder<StringWrapper>::kNotFound)
        holder_->strings()->add(name, StringWrapper(value.value()));
    } else if (same(type, "int") || same(type, "enum")) {
      if (holder_->unsignedInts()->find(name) == ParameterHolder<unsigned int>::kNotFound)
        holder_->unsignedInts()->add(name, readUnsigned(value.value()));
    }
  }
}

bool NetworkReadContext::isDeclared(const char* name, const char* typeWord) const {
  pugi::xml_node d = findDeclaration(name);
  return d && same(d.attribute("type").value(), typeWord);
}

pugi::xml_node NetworkReadContext::findDeclaration(const char* name) const {
  auto it = declarations_.find(std::string_view(name));
  return it == declarations_.end() ? pugi::xml_node() : it->second;
}

namespace {


// The parameter a "#name" value refers to, or null for a literal.
const char* reference(pugi::xml_attribute value) {
  const char* v = value.value();
  return v[0] == '#' ? v + 1 : nullptr;
}

}  // namespace

// A node reader asks for its settings one after another: the element's
// "param" children are listed once for all of them.
pugi::xml_node NetworkReadContext::settingOf(pugi::xml_node element, const char* name) const {
  if (element != settingsOf_) {
    settings_.clear();
    for (pugi::xml_node p = element.child("param"); p; p = p.next_sibling("param"))
      settings_.push_back({p.attribute("name").value(), p});
    settingsOf_ = element;
  }
  for (const Setting& s : settings_)
    if (same(s.name, name)) return s.element;
  return {};
}

bool NetworkReadContext::readFloatParameter(pugi::xml_node element, const char* name, Accessor<float>& out,
                                            ParameterHolder<float>* holder) const {
  pugi::xml_node p = settingOf(element, name);
  if (!p) return false;
  pugi::xml_attribute value = p.attribute("value");
  if (const char* ref = reference(value)) {
    if (!isDeclared(ref, "float") || !holder) return false;
    std::uint32_t index = holder->find(ref);
    if (index == ParameterHolder<float>::kNotFound) return false;
    out = Accessor<float>(holder, index, 0.0f, true);
    return true;
  }
  if (!value) return false;
  out = Accessor<float>(readFloat(value.value()));
  return true;
}

bool NetworkReadContext::readStringParameter(pugi::xml_node element, const char* name, Accessor<StringWrapper>& out,
                                             ParameterHolder<StringWrapper>* holder) const {
  pugi::xml_node p = settingOf(element, name);
  if (!p) return false;
  pugi::xml_attribute value = p.attribute("value");
  if (const char* ref = reference(value)) {
    if (!isDeclared(ref, "string") || !holder) return false;
    std::uint32_t index = holder->find(ref);
    if (index == ParameterHolder<StringWrapper>::kNotFound) return false;
    out = Accessor<StringWrapper>(holder, index, StringWrapper(), true);
    return true;
  }
  out = Accessor<StringWrapper>(StringWrapper(value.value()));
  return true;
}

bool NetworkReadContext::readEnumParameter(pugi::xml_node element, const char* name, Accessor<unsigned int>& out,
                                           const std::map<std::string, unsigned int>& flags) const {
  pugi::xml_node p = settingOf(element, name);
  if (!p) return false;
  pugi::xml_attribute value = p.attribute("value");
  const char* text = value.value();
  if (const char* ref = reference(value)) {
    if (!isDeclared(ref, "enum")) return false;
    text = findDeclaration(ref).attribute("value").value();
  }
  unsigned int bits = 0;
  if (!readFlags(text, flags, bits)) return false;
  out = Accessor<unsigned int>(bits);
  return true;
}

NetworkReader::NetworkReader() {
  for (INodeReader* r : makeNodeReaders()) registerReader(r);
}

NetworkReader::~NetworkReader() = default;

bool NetworkReader::registerReader(INodeReader* reader) {
  if (!reader) return false;
  if (findReader(reader->typeName())) {
    delete reader;
    return false;
  }
  readers_.emplace_back(reader);
  return true;
}

INodeReader* NetworkReader::findReader(const char* type) const {
  for (const auto& r : readers_)
    if (cstl::compareNoCase(r->typeName(), type) == 0) return r.get();
  return nullptr;
}

Network* NetworkReader::readFile(const char* path, const ReadArguments& args) {
  pugi::xml_document document;
  bool includes = false;
  if (!path || !loadFile(path, document, includes)) {
    vel::tracef("anim network: %s cannot be read", path ? path : "(no path)");
    return nullptr;
  }
  if (includes && !expandFrom(document, path)) return nullptr;
  Network* n = read(document, args);
  if (!n) vel::tracef("anim network: %s makes no network", path);
  return n;
}

Network* NetworkReader::readText(const char* text, const ReadArguments& args) {
  pugi::xml_document document;
  if (!parseNetworkText(document, text)) {
    vel::tracef("anim network: the text is no readable network document");
    return nullptr;
  }
  Network* n = read(document, args);
  if (!n) vel::tracef("anim network: the text makes no network");
  return n;
}

namespace {

// An id as the table keeps it, its significant characters, in the document's text.
std::string_view idKey(const char* text) { return {text, ::strnlen(text, NetworkReader::kIdSize - 1)}; }

}  // namespace

void NetworkReader::registerIds(pugi::xml_node node) {
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    pugi::xml_attribute id;
    if (same(c.name(), "blend_node") && (id = c.attribute("id"))) {
      Id entry;
      idOf(id.value(), entry.id);
      entry.element = c;
      ids_.push_back(entry);
    }
    registerIds(c);
  }
}

// The ids in document order become a table sorted by id that keeps, of equal
// ids, the last element: links then find theirs by halving.
void NetworkReader::sortIds() {
  auto byId = [](const Id& a, const Id& b) { return std::string_view(a.id) < std::string_view(b.id); };
  std::stable_sort(ids_.begin(), ids_.end(), byId);
  auto kept = ids_.begin();
  for (auto at = ids_.begin(); at != ids_.end(); ++at) {
    if (kept != ids_.begin() && std::string_view(kept[-1].id) == std::string_view(at->id))
      kept[-1] = *at;
    else
      *kept++ = *at;
  }
  ids_.erase(kept, ids_.end());
}

void NetworkReader::clearRead() {
  context_.reset();
  events_.clear();
  machines_.clear();
  ids_.clear();
}

Network* NetworkReader::read(pugi::xml_document& document, const ReadArguments& args) {
  clearRead();
  pugi::xml_node network = document.child("anim_network");
  if (!network) return nullptr;
  registerIds(network);
  sortIds();
  pugi::xml_node rootElement = network.child("blend_node");
  if (!rootElement) {
    clearRead();
    return nullptr;
  }
  context_ = std::make_unique<NetworkReadContext>();
  context_->declare(network);
  Node* root = readNode(rootElement, args);
  if (!root) {
    clearRead();
    return nullptr;
  }
  context_->holder()->compact();
  auto* result = new Network(root, context_->release());
  for (StateMachineNode* m : machines_) result->addStateMachine(m);
  clearRead();
  return result;
}

pugi::xml_node NetworkReader::followLink(pugi::xml_node element) const {
  pugi::xml_attribute link = element.attribute("link");
  if (!link) return element;
  const std::string_view key = idKey(link.value());
  auto known = std::lower_bound(ids_.begin(), ids_.end(), key,
                                [](const Id& a, std::string_view k) { return std::string_view(a.id) < k; });
  return known == ids_.end() || std::string_view(known->id) != key ? element : known->element;
}

Node* NetworkReader::readNode(pugi::xml_node element, const ReadArguments& args) {
  element = followLink(element);
  INodeReader* reader = findReader(element.attribute("type").value());
  if (!reader) {
    vel::tracef("anim network: a blend_node of type \"%s\" has no reader", element.attribute("type").value());
    return nullptr;
  }
  std::uint32_t pushed = pushEventDeclarations(element);
  Node* node = reader->read(element, *this, args);
  popEventDeclarations(pushed);
  if (!node) {
    vel::tracef("anim network: the %s blend_node \"%s\" is not built", reader->typeName(),
                element.attribute("id").value());
    return nullptr;
  }
  if (cstl::compareNoCase(reader->typeName(), "StateMachine") == 0)
    machines_.push_back(static_cast<StateMachineNode*>(node));
  return node;
}

Node* NetworkReader::readChildNode(pugi::xml_node element, const char* child, const ReadArguments& args) {
  pugi::xml_node inner = element.child(child).child("blend_node");
  return inner ? readNode(inner, args) : nullptr;
}

float NetworkReader::readFloatAttribute(pugi::xml_node element, const char* name) const {
  const char* text = element.attribute(name).value();
  if (text[0] != '#') return readFloat(text);
  float value = 0;
  GlobalParameterHolder* h = parameters();
  if (h) h->floats()->get(text + 1, value);
  return value;
}

GlobalParameterHolder* NetworkReader::parameters() const { return context_ ? context_->holder() : nullptr; }

std::uint32_t NetworkReader::pushEventDeclarations(pugi::xml_node element) {
  std::size_t before = events_.size();
  readEventDeclarations(element, events_);
  return static_cast<std::uint32_t>(events_.size() - before);
}

void NetworkReader::readEventDeclarations(pugi::xml_node element, EventDeclarations& out) const {
  EventDeclaration d;
  for (pugi::xml_node e = element.child("event"); e; e = e.next_sibling("event"))
    if (readDeclaration(e, *this, d)) out.push_back(d);
}

std::uint32_t NetworkReader::pushEventDeclarations(const EventDeclarations& declarations) {
  events_.insert(events_.end(), declarations.begin(), declarations.end());
  return static_cast<std::uint32_t>(declarations.size());
}

void NetworkReader::popEventDeclarations(std::uint32_t count) {
  events_.resize(events_.size() - std::min<std::size_t>(count, events_.size()));
}

std::uint32_t NetworkReader::pushAutoEvents(pugi::xml_node machine, const char* stateName) {
  std::uint32_t n = 0;
  for (pugi::xml_node t = machine.child("transition"); t; t = t.next_sibling("transition")) {
    if (!same(t.child("source").attribute("name").value(), stateName)) continue;
    if (!isAutoTransition(t)) continue;
    pushAutoEvent(t);
    ++n;
  }
  return n;
}

bool NetworkReader::isAutoTransition(pugi::xml_node transition) {
  return std::strstr(transition.attribute("event").value(), "_auto") != nullptr;
}

void NetworkReader::pushAutoEvent(pugi::xml_node transition) {
  EventDeclaration d;
  d.name = transition.attribute("event").value();
  // With a capital A it matches no receiver word: only the automatic name reaches a clip player.
  d.nodes = "Animation";
  d.kind = EventDeclaration::kRanged;
  d.start = readFloatAttribute(transition, "range_from");
  d.end = readFloatAttribute(transition, "range_to");
  d.relative = readInt(transition.attribute("relative").value()) == 1;
  events_.push_back(d);
}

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

void NetworkReader::attachEvents(const char* word, EventOwner& owner, float rangeStart, float rangeEnd,
                                 const char* automaticName) {
  std::vector<const EventDeclaration*>& taken = taken_;
  taken.clear();
  for (const EventDeclaration& d : events_) {
    bool take = !d.nodes[0] || (automaticName && cstl::compareNoCase(d.name, automaticName) == 0) || d.hasWord(word);
    if (take) taken.push_back(&d);
  }
  if (taken.empty()) return;
  auto* list = new EventList(static_cast<std::uint32_t>(taken.size()));
  for (std::uint32_t i = 0; i < taken.size(); ++i) {
    const EventDeclaration& d = *taken[i];
    TimeSeg seg{d.start, d.end};
    if (d.relative) {
      seg.start = rangeStart + (rangeEnd - rangeStart) * d.start;
      seg.end = rangeStart + (rangeEnd - rangeStart) * d.end;
    }
    list->setEvent(i, d.name, &seg, 1);
  }
  owner.setEventList(list);
}

Network* loadNetwork(const char* path, const ClipSet* clips, const NodeMapping* mapping, std::uint32_t boneCount,
                     std::uint32_t channelCount) {
  if (!path || !path[0]) return createDefaultNetwork(clips, mapping);
  static NetworkReader reader;
  ReadArguments args{clips, mapping, boneCount, channelCount, 10, 10, 1024};
  return reader.readFile(path, args);
}

}  // namespace anim
