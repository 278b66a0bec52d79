#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/cstl/bidirectional_list.h"
#include "core/cstl/exclusive_bidirectional_list.h"
#include "datacompile/cstl/compiled_cstl.h"
#include "datacompile/cstl/compiled_list.h"
#include "datacompile/type/describe.h"
#include "gui/widget/property.h"
#include "gui/widget/widget_proto.h"

namespace datacompile {
class FieldVisitor;
}

// Compiled widget files: the records of a "Widget" section (version 9), one
// tree of prototypes as they lie in a compiled-data image. The importer
// copies a loaded tree into heap prototypes, so widgets never point into
// image memory; the widget compiler makes the records from heap prototypes.
namespace widget::gui {

struct WidgetConnectionRecord;
using WidgetConnectionRecordList = cstl::ExclusiveBidirectionalList<WidgetConnectionRecord>;

struct WidgetConnectionRecord : WidgetConnectionRecordList::Item {
  static constexpr const char* kRttiName = "widget::gui::WidgetConnection";
  template <typename F>
  static void fields(F& f) {
    f(datacompile::base<WidgetConnectionRecordList::Item>, &WidgetConnectionRecord::sender,
      &WidgetConnectionRecord::receiver, &WidgetConnectionRecord::signal, &WidgetConnectionRecord::slot);
  }

  char* sender = nullptr;
  char* receiver = nullptr;
  std::uint8_t signal = 0;
  std::uint8_t slot = 0;
};

class WidgetProtoRecord {
 public:
  static constexpr const char* kRttiName = "widget::gui::WidgetProto";
  static constexpr std::uint32_t kVersion = 9;
  template <typename F>
  static void fields(F& f) {
    f(datacompile::runtime(&WidgetProtoRecord::sourcePath), &WidgetProtoRecord::fileTime, &WidgetProtoRecord::properties,
      &WidgetProtoRecord::geometry, &WidgetProtoRecord::pixmap, &WidgetProtoRecord::text,
      &WidgetProtoRecord::alignment, &WidgetProtoRecord::flash, &WidgetProtoRecord::animation,
      &WidgetProtoRecord::layout, &WidgetProtoRecord::navigationKeys, &WidgetProtoRecord::name,
      &WidgetProtoRecord::className, &WidgetProtoRecord::sourceFile, &WidgetProtoRecord::colorARGB,
      &WidgetProtoRecord::children, &WidgetProtoRecord::connections, &WidgetProtoRecord::initialised);
  }

  // A loaded prototype remembers no file of its own, and its margins and
  // spacings come only from UI files.
  static constexpr unsigned kPassBit = 0;
  static void pass(WidgetProtoRecord* record);

  WidgetProtoRecord() = default;
  explicit WidgetProtoRecord(const datacompile::FieldVisitor&) {}
  WidgetProtoRecord(const WidgetProtoRecord&) = delete;
  WidgetProtoRecord& operator=(const WidgetProtoRecord&) = delete;
  virtual ~WidgetProtoRecord() = default;

  char* sourcePath = nullptr;  // empty in an image
  std::uint64_t fileTime = 0;
  cstl::BidirectionalList<Property*> properties;
  Geometry geometry;
  Pixmap pixmap;
  Text text;
  Alignment alignment;
  Flash flash;
  Animation animation;
  Layout layout;
  NavigationKeys navigationKeys;
  char* name = nullptr;
  char* className = nullptr;
  char* sourceFile = nullptr;
  std::uint32_t colorARGB = 0xFFFFFFFFu;
  cstl::BidirectionalList<WidgetProtoRecord*> children;
  cstl::BidirectionalList<WidgetConnectionRecord*> connections;
  bool initialised = false;
};

// The name of a widget file; registered with the records, read by nothing.
struct WidgetFile {
  static constexpr const char* kRttiName = "widget::gui::WidgetFile";
  template <typename F>
  static void fields(F& f) {
    f(&WidgetFile::fileName, &WidgetFile::unused);
  }
  char* fileName = nullptr;
  std::uint32_t unused[2] = {};
};

// The records of a heap prototype tree, for the image writer; they point at
// the prototypes' strings, so the tree must outlive them. Rectangle
// properties have no record and are left out.
class WidgetRecordTree {
 public:
  // False when memory runs out.
  bool build(const WidgetProto& proto);
  const WidgetProtoRecord* root() const { return records_.empty() ? nullptr : records_.front().get(); }
  // The writer reaches properties through base pointers: it is given each
  // one under its own class.
  const std::vector<const PropertyNumber*>& numbers() const { return numbers_; }
  const std::vector<const PropertyString*>& strings() const { return strings_; }
  const std::vector<const PropertyColor*>& colors() const { return colors_; }

 private:
  WidgetProtoRecord* add(const WidgetProto& proto);

  std::vector<std::unique_ptr<WidgetProtoRecord>> records_;
  std::vector<std::unique_ptr<WidgetConnectionRecord>> connections_;
  std::vector<const PropertyNumber*> numbers_;
  std::vector<const PropertyString*> strings_;
  std::vector<const PropertyColor*> colors_;
};

// A heap prototype tree with the content of a loaded record tree, its
// strings copied. Null when memory runs out or when the records do not form
// a tree (a record or list node met twice, nesting deeper than kMaxWidgetDepth),
// with the reason in *why.
inline constexpr std::uint32_t kMaxWidgetDepth = 64;
WidgetProto* cloneWidgetRecord(const WidgetProtoRecord& record, const char** why = nullptr);

}  // namespace widget::gui
