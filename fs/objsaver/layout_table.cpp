/*
 * Holds the layout tables as compile-time constants, each one table 1 with up to six words
 * replaced. A target that differs in another word needs a new member in Variant and a line in
 * derive.
 */
#include "fs/objsaver/layout_table.h"

namespace fs::object_saver {

namespace {

constexpr LayoutTable kHost = {0,                                     // byte order
                               1, 1, 2, 2, 4, 4, 4, 8, 8, 4, 8, 12,   // sizes
                               1, 1, 2, 2, 4, 4, 4, 8, 8, 4, 4, 4,    // alignments
                               4, 4, 8, 1, 4, 1, 0};

// Describes this program's own types, apart from kHost: the writer compares these sizes with the
// target's to choose between a block copy and a conversion.
constexpr int kHostSizes[kScalarKinds] = {1, 1, 2, 2, 4, 4, 4, 8, 8, 4, 8, 12};

// The other tables differ from the first only in these words.
struct Variant {
  std::int32_t byteOrder, sizeOfKind5, sizeOfKind8, alignOfKind5, alignOfKind11, minObjectAlign;
};

constexpr LayoutTable derive(const Variant& v) {
  LayoutTable t = kHost;
  t[kByteOrder] = v.byteOrder;
  t[kSizeOfKind + 5] = v.sizeOfKind5;
  t[kSizeOfKind + 8] = v.sizeOfKind8;
  t[kAlignOfKind + 5] = v.alignOfKind5;
  t[kAlignOfKind + 11] = v.alignOfKind11;
  t[kMinObjectAlign] = v.minObjectAlign;
  return t;
}

// The order is the public numbering: entry 0 is table 1. Table 2, for example, widens kind 5 to 8
// bytes and kind 8 to 10.
constexpr LayoutTable kTables[kLayoutTableCount] = {
    kHost,
    derive({0, 8, 10, 8, 16, 1}),
    derive({0, 4, 10, 4, 4, 4}),
    derive({1, 4, 10, 4, 4, 1}),
    derive({0, 8, 10, 8, 16, 1}),
    derive({0, 8, 10, 8, 16, 1}),
    derive({1, 4, 8, 4, 4, 1}),
    derive({1, 4, 8, 4, 4, 1}),
    derive({1, 4, 8, 4, 4, 1}),
};

}  // namespace

bool validKind(int kind) { return kind >= 0 && kind < kScalarKinds; }

int hostSize(int kind) { return validKind(kind) ? kHostSizes[kind] : 0; }

const LayoutTable* layoutTable(int number) {
  return number >= 1 && number <= kLayoutTableCount ? &kTables[number - 1] : nullptr;
}

}  // namespace fs::object_saver
