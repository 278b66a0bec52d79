#pragma once

#include <cstddef>
#include <cstdint>

#include "datacompile/type/compiled_type.h"

// The compiled types the relocator fuzz target loads. Their load passes read
// what relocation made of them, so a pointer the checks let through wrongly
// shows under the sanitizers.
namespace fuzztypes {

struct Leaf {
  static constexpr const char* kRttiName = "fuzztypes::Leaf";
  template <typename F>
  static void fields(F& f) {
    f(&Leaf::value, &Leaf::flags);
  }
  float value = 0;
  std::uint16_t flags = 0;
};

struct Node;
using NodeList = cstl::ExclusiveBidirectionalList<Node>;

struct Node : NodeList::Item {
  static constexpr const char* kRttiName = "fuzztypes::Node";
  template <typename F>
  static void fields(F& f) {
    f(datacompile::base<NodeList::Item>, &Node::name, &Node::leaf, datacompile::counted(&Node::leaves, &Node::leafCount),
      &Node::leafCount);
  }
  static constexpr unsigned kPassBit = 0;
  static void pass(Node* n);
  const char* name = nullptr;
  Leaf* leaf = nullptr;
  Leaf* leaves = nullptr;
  std::uint32_t leafCount = 0;
};

class Tree : public cstl::RefObject {
 public:
  static constexpr const char* kRttiName = "fuzztypes::Tree";
  Tree() = default;
  explicit Tree(const datacompile::FieldVisitor& v) : cstl::RefObject(v) {}
  template <typename F>
  static void fields(F& f) {
    f(datacompile::base<cstl::RefObject>, &Tree::nodes, &Tree::index, &Tree::parent, datacompile::runtime(&Tree::cache),
      &Tree::label);
  }
  static constexpr unsigned kPassBit = 1;
  static void pass(Tree* t);
  static void undo(Tree* t);
  virtual std::uint32_t depth() const;

  NodeList nodes;
  cstl::ArrayRuntime<Node*> index;
  Tree* parent = nullptr;
  void* cache = nullptr;
  char label[8] = {};
};

// What the passes saw, so that the reads cannot be optimised away.
std::uint64_t& seen();

// The data-file loader fills the handle slots of an image before it is
// relocated (they name external data); a made-up image's are emptied here
// first: the blocks of handles and the raw-data handle that leads each
// geometry buffer.
void emptyHandleSlots(std::byte* image, std::size_t size);

}  // namespace fuzztypes
