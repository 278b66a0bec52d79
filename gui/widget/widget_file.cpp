/*
 * Converts between heap prototype trees and the records of a compiled image. WidgetRecordTree goes
 * towards the image: it owns its records, which borrow the prototypes' strings and properties.
 * cloneWidgetRecord() goes the other way and copies strings, properties and connections, so the
 * result does not depend on the image. That direction tracks what it has visited, limits the depth
 * and gives up with a reason at the first problem.
 */
#include "gui/widget/widget_file.h"

#include <memory>
#include <new>
#include <unordered_set>

#include "datacompile/type/compiled_type.h"

namespace widget::gui {

namespace {

bool copyField(char*& to, const char* from) { return WidgetProto::setString(to, from); }

// By the object's class, which relocation set; the stored kind is only data.
Property* cloneProperty(const Property& p) {
  if (auto* n = dynamic_cast<const PropertyNumber*>(&p)) return new (std::nothrow) PropertyNumber(p.name(), n->value);
  if (auto* t = dynamic_cast<const PropertyString*>(&p)) return new (std::nothrow) PropertyString(p.name(), t->value());
  if (auto* c = dynamic_cast<const PropertyColor*>(&p)) return new (std::nothrow) PropertyColor(p.name(), c->argb);
  return nullptr;
}

// An image is checked object by object, not as a tree: its lists could loop
// or share nodes, and its children could hold their own ancestor. Every
// record and list node is taken once, so the copy ends and stays as small
// as the image.
class RecordCloner {
 public:
  WidgetProto* clone(const WidgetProtoRecord& record, std::uint32_t depth) {
    // Depth counts from 0 at the root, so 64 nested levels (0 to 63) are copied and a child at
    // depth 64 fails the entire clone.
    if (depth >= kMaxWidgetDepth) return refuse("the prototypes nest too deep");
    if (!take(&record)) return refuse("a prototype is listed twice");
    auto proto = std::unique_ptr<WidgetProto>(new (std::nothrow) WidgetProto);
    if (!proto) return refuse(kNoMemory);
    return cloneInto(record, *proto, depth) ? proto.release() : nullptr;
  }
  const char* why() const { return why_; }

 private:
  static constexpr const char* kNoMemory = "memory ran out";

  bool fail(const char* why) {
    if (!why_) why_ = why;
    return false;
  }
  WidgetProto* refuse(const char* why) {
    fail(why);
    return nullptr;
  }
  // Addresses are not removed when a subtree is finished, so a record shared by two siblings is
  // refused just like one that contains itself.
  bool take(const void* object) { return seen_.insert(object).second; }
  // Calls each(value) for the list's values in order; false when a node
  // comes round again or each() fails.
  template <typename T, typename Each>
  bool walk(const cstl::BidirectionalList<T>& list, Each each) {
    // Marking a node before following its next pointer ends a looped list: for A, B, A the third
    // step finds A in the set and fails. Nodes with a null value are skipped without an error.
    for (auto* node = list.head(); node; node = node->next) {
      if (!take(node)) return fail("a list node is reached twice");
      if (node->value && !each(node->value)) return false;
    }
    return true;
  }

  bool cloneInto(const WidgetProtoRecord& r, WidgetProto& proto, std::uint32_t depth) {
    // Structs that hold strings (pixmap, text, flash, animation) are filled field by field;
    // assigning them whole would put pointers into image memory in the heap prototype. fileTime
    // and sourcePath are not carried over.
    proto.geometry = r.geometry;
    proto.pixmap.x = r.pixmap.x;
    proto.pixmap.y = r.pixmap.y;
    proto.pixmap.width = r.pixmap.width;
    proto.pixmap.height = r.pixmap.height;
    proto.text.fontScale = r.text.fontScale;
    proto.text.charSpacing = r.text.charSpacing;
    proto.text.lineSpacing = r.text.lineSpacing;
    proto.alignment = r.alignment;
    proto.animation.startFrame = r.animation.startFrame;
    proto.animation.endFrame = r.animation.endFrame;
    proto.animation.cycled = r.animation.cycled;
    proto.layout = r.layout;
    proto.navigationKeys = r.navigationKeys;
    proto.colorARGB = r.colorARGB;
    proto.initialised = r.initialised;
    bool ok = copyField(proto.pixmap.texName, r.pixmap.texName) && copyField(proto.text.text, r.text.text) &&
              copyField(proto.text.label, r.text.label) && copyField(proto.text.fontName, r.text.fontName) &&
              copyField(proto.flash.sbfFileName, r.flash.sbfFileName) &&
              copyField(proto.flash.flashName, r.flash.flashName) &&
              copyField(proto.animation.movieName, r.animation.movieName) &&
              copyField(proto.animation.startLabel, r.animation.startLabel) &&
              copyField(proto.animation.endLabel, r.animation.endLabel) && copyField(proto.name, r.name) &&
              copyField(proto.className, r.className) && copyField(proto.sourceFile, r.sourceFile);
    if (!ok) return fail(kNoMemory);
    return walk(r.properties,
                [&](Property* p) {
                  // A bare base record holds no value: nothing to copy.
                  if (!dynamic_cast<const PropertyNumber*>(p) && !dynamic_cast<const PropertyString*>(p) &&
                      !dynamic_cast<const PropertyColor*>(p))
                    return true;
                  // Just the three copyable classes get here, so a null copy means memory ran out.
                  // A copy that addProperty() refuses still belongs to this function and is
                  // deleted.
                  Property* copy = cloneProperty(*p);
                  if (copy && proto.addProperty(copy)) return true;
                  delete copy;
                  return fail(kNoMemory);
                }) &&
           walk(r.connections,
                [&](WidgetConnectionRecord* c) {
                  auto* copy = new (std::nothrow) WidgetConnection(c->sender ? c->sender : "",
                                                                   c->receiver ? c->receiver : "", c->signal, c->slot);
                  if (!copy) return fail(kNoMemory);
                  proto.addConnection(copy);
                  return true;
                }) &&
           walk(r.children, [&](WidgetProtoRecord* child) {
             WidgetProto* copy = clone(*child, depth + 1);
             if (!copy) return false;
             if (proto.addChild(copy)) return true;
             delete copy;
             return fail(kNoMemory);
           });
  }

  // Holds list nodes and prototype records. Properties and connections are not entered: one shared
  // by two nodes is copied twice, which the number of nodes still bounds.
  std::unordered_set<const void*> seen_;
  const char* why_ = nullptr;
};

}  // namespace

bool WidgetRecordTree::build(const WidgetProto& proto) {
  // Records handed out after an earlier build() are gone from here on. If add() fails, the records
  // made so far remain and root() still answers the first, so callers must check the result.
  records_.clear();
  connections_.clear();
  numbers_.clear();
  strings_.clear();
  colors_.clear();
  return add(proto) != nullptr;
}

WidgetProtoRecord* WidgetRecordTree::add(const WidgetProto& proto) {
  // The record enters records_ before its children, which makes the root the front element that
  // root() answers. It is held by unique_ptr, so r stays valid while the recursion makes the
  // vector grow.
  WidgetProtoRecord* r = records_.emplace_back(std::make_unique<WidgetProtoRecord>()).get();
  r->geometry = proto.geometry;
  // Whole structs are assigned here, strings included: the pointers are shared with the heap
  // prototype, unlike in cloneInto().
  r->pixmap = proto.pixmap;
  r->text = proto.text;
  r->alignment = proto.alignment;
  r->flash = proto.flash;
  r->animation = proto.animation;
  r->layout = proto.layout;
  r->navigationKeys = proto.navigationKeys;
  r->name = proto.name;
  r->className = proto.className;
  r->sourceFile = proto.sourceFile;
  r->colorARGB = proto.colorARGB;
  r->initialised = proto.initialised;
  for (Property* p : proto.properties) {
    if (auto* n = dynamic_cast<const PropertyNumber*>(p))
      numbers_.push_back(n);
    else if (auto* t = dynamic_cast<const PropertyString*>(p))
      strings_.push_back(t);
    else if (auto* c = dynamic_cast<const PropertyColor*>(p))
      colors_.push_back(c);
    else
      continue;
    // The list takes the property itself, not a copy, so it too must outlive the record.
    if (!r->properties.pushBack(p)) return nullptr;
  }
  for (WidgetConnection* c = proto.connections.head(); c; c = c->nextItem()) {
    WidgetConnectionRecord* copy = connections_.emplace_back(std::make_unique<WidgetConnectionRecord>()).get();
    copy->sender = c->sender;
    copy->receiver = c->receiver;
    copy->signal = c->signal;
    copy->slot = c->slot;
    if (!r->connections.pushBack(copy)) return nullptr;
  }
  for (WidgetProto* child : proto.children) {
    WidgetProtoRecord* made = add(*child);
    if (!made || !r->children.pushBack(made)) return nullptr;
  }
  return r;
}

void WidgetProtoRecord::pass(WidgetProtoRecord* record) {
  // Once this has run, cloneInto() copies a default Layout, whatever margins add() stored.
  record->fileTime = 0;
  record->layout = Layout{};
}

WidgetProto* cloneWidgetRecord(const WidgetProtoRecord& record, const char** why) {
  RecordCloner cloner;
  WidgetProto* proto = cloner.clone(record, 0);
  // The reason is a string literal, so it outlives the cloner; on success it is null.
  if (why) *why = cloner.why();
  return proto;
}

}  // namespace widget::gui

// The same three property classes are known to cloneProperty(), the filter in cloneInto() and
// add(); a new one has to be added there as well.
DATACOMPILE_REGISTER(widget::gui::WidgetProtoRecord);
DATACOMPILE_REGISTER(widget::gui::PropertyNumber);
DATACOMPILE_REGISTER(widget::gui::PropertyString);
DATACOMPILE_REGISTER(widget::gui::PropertyColor);
DATACOMPILE_REGISTER(widget::gui::WidgetFile);
