#pragma once

#include <cstdint>

#include "anim/node/node.h"

namespace anim {

// Plays one of its entries, drawn at each reset by the entries' probabilities.
class RandomContainerNode : public Node {
 public:
  static constexpr const char* kRttiName = "anim::RandomContainerNode";

  struct Entry {
    static constexpr const char* kRttiName = "anim::RandomContainerNode::Entry";
    template <typename F>
    static void fields(F& f) {
      f(&Entry::node, &Entry::probability);
    }
    Node* node = nullptr;
    float probability = 0;  // a weight when handed to the constructor
  };

  template <typename F>
  static void fields(F& f) {
    f(datacompile::base<Node>, &RandomContainerNode::count_,
      datacompile::counted(&RandomContainerNode::entries_, &RandomContainerNode::count_),
      datacompile::runtime(&RandomContainerNode::current_));
  }

  // Takes the entries' nodes; their weights become probabilities summing to 1
  // (all 0 when the weights sum to 0).
  RandomContainerNode(const Entry* entries, std::uint32_t count);
  explicit RandomContainerNode(const datacompile::FieldVisitor& v) : Node(v) {}
  ~RandomContainerNode() override;

  std::uint32_t typeName() const override;
  Node* clone(datacompile::CreateContext* context) override;
  void destroyInContext(datacompile::CreateContext* context) override;
  void reset() override;
  void evaluate(OperationQueue* queue, FiredEvents& fired, float dt) override;
  void accept(NodeVisitor& visitor) override;
  void visitChildren(NodeVisitor& visitor, std::uint32_t order) override;

  std::uint32_t count() const { return count_; }
  const Entry& entry(std::uint32_t i) const { return entries_[i]; }
  Node* current() const { return current_; }

 private:
  RandomContainerNode() = default;

  std::uint32_t count_ = 0;
  Entry* entries_ = nullptr;
  Node* current_ = nullptr;
};

}  // namespace anim
