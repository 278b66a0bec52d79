/*
 * Tests a sorted list that is changed in the middle of a walk. Each case fills a fixture with
 * nodes, sets actions that run when the walk reaches a node, and compares the visits made and the
 * order left in the list. Nodes link themselves in their constructor and unlink in their
 * destructor. An iterator has to be registered with the list before it walks; the list then moves
 * it when its node is erased, so that the next step goes on to the right neighbour.
 */
#include "app/ornp/sorted_exclusive_bidirectional_list.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

struct Owner;
struct Node;
using List = ornp::SortedExclusiveBidirectionalList<Node, Owner>;

struct Fixture;

// A handler of the test list: joins on construction, leaves on destruction,
// like the collections' handlers. Nodes live on the heap so that the address
// sanitizer sees any use after a node is destroyed during a walk.
struct Node : List::Item {
  Node(Fixture& f, char id, std::uint32_t key);
  ~Node();
  Fixture& f;
  char id;
};

struct Fixture {
  List list;
  std::string visits;
  // Run once, when the walk reaches the node: upper case for the outer walk,
  // lower case for a nested one.
  std::map<char, std::function<void()>> actions;
  std::map<char, Node*> alive;

  // Each deletion takes its own entry out of alive, so the loop ends. It runs before the members
  // are destroyed, while the list is still there to unlink from.
  ~Fixture() {
    while (!alive.empty()) delete alive.begin()->second;
  }
  void add(char id, std::uint32_t key) { new Node(*this, id, key); }
  void kill(char id) { delete alive.at(id); }
  void move(char id, std::uint32_t key) { list.reinsert(alive.at(id), key); }

  // The tag is read, and the action moved out and erased, before it runs, because it may delete n,
  // start a nested walk or move the node so that it is visited again. B moved to key 35 is visited
  // twice, ABCB, but acts once.
  void visit(Node* n, bool nested) {
    char tag = nested ? static_cast<char>(std::tolower(n->id)) : n->id;
    visits += tag;
    auto a = actions.find(tag);
    if (a == actions.end()) return;
    auto act = std::move(a->second);
    actions.erase(a);
    act();
  }

  void walk(bool nested = false) {
    List::Iterator it;
    // Register first and assign then: the assignment below keeps the registration. When the
    // current node is erased, the iterator steps back to the one before it, from which ++ reaches
    // the follower.
    list.registerForward(it);
    for (it = list.begin(); it != list.end(); ++it) visit(it.item(), nested);
  }

  void reverseWalk() {
    List::ReverseIterator it;
    list.registerReverse(it);
    for (it = list.rbegin(); it != list.rend(); --it) visit(it.item(), false);
  }

  std::string order() const {
    std::string out;
    for (Node* n = list.head(); n; n = n->nextItem()) out += n->id;
    return out;
  }
};

// The key must be set before the insertion, which sorts by it.
Node::Node(Fixture& fx, char i, std::uint32_t key) : f(fx), id(i) {
  setOrderKey(key);
  f.list.insertSorted(this);
  f.alive[id] = this;
}

// For a node already unlinked, find gives a null position and erasing that does nothing, so such a
// node can be deleted too.
Node::~Node() {
  f.list.erase(f.list.find(this));
  f.alive.erase(id);
}

struct WalkCase {
  const char* name;
  std::function<void(Fixture&)> arrange;
  std::string visits;
  std::string after;
};

// Handlers A, B, C with keys 10, 20, 30; the arrangement says what a handler
// does when the walk reaches it.
const WalkCase kForwardCases[] = {
    {"nothing changes", [](Fixture&) {}, "ABC", "ABC"},
    {"head destroys itself", [](Fixture& f) { f.actions['A'] = [&f] { f.kill('A'); }; }, "ABC", "BC"},
    {"middle destroys itself", [](Fixture& f) { f.actions['B'] = [&f] { f.kill('B'); }; }, "ABC", "AC"},
    {"tail destroys itself", [](Fixture& f) { f.actions['C'] = [&f] { f.kill('C'); }; }, "ABC", "AB"},
    {"destroys its next", [](Fixture& f) { f.actions['B'] = [&f] { f.kill('C'); }; }, "AB", "AB"},
    {"destroys its previous", [](Fixture& f) { f.actions['B'] = [&f] { f.kill('A'); }; }, "ABC", "BC"},
    {"destroys its previous, then itself",
     [](Fixture& f) {
       f.actions['B'] = [&f] {
         f.kill('A');
         f.kill('B');
       };
     },
     "ABC", "C"},
    {"destroys itself, then its next",
     [](Fixture& f) {
       // Killing B puts the walk back on A. C goes next, and the step from A finds the end, so C
       // is not visited.
       f.actions['B'] = [&f] {
         f.kill('B');
         f.kill('C');
       };
     },
     "AB", "A"},
    {"destroys every handler",
     [](Fixture& f) {
       // With A already gone, losing B leaves the walk before the first position of an empty list,
       // and the next step leads to the end.
       f.actions['B'] = [&f] {
         f.kill('C');
         f.kill('A');
         f.kill('B');
       };
     },
     "AB", ""},
    {"inserts before itself", [](Fixture& f) { f.actions['B'] = [&f] { f.add('D', 15); }; }, "ABC", "ADBC"},
    {"inserts a smaller key than the head", [](Fixture& f) { f.actions['B'] = [&f] { f.add('D', 1); }; }, "ABC",
     "DABC"},
    {"inserts after itself", [](Fixture& f) { f.actions['B'] = [&f] { f.add('D', 25); }; }, "ABDC", "ABDC"},
    {"inserts its own key", [](Fixture& f) { f.actions['B'] = [&f] { f.add('D', 20); }; }, "ABDC", "ABDC"},
    {"inserts past the tail", [](Fixture& f) { f.actions['C'] = [&f] { f.add('D', 99); }; }, "ABCD", "ABCD"},
    {"moves itself later: called again", [](Fixture& f) { f.actions['B'] = [&f] { f.move('B', 35); }; }, "ABCB",
     "ACB"},
    {"moves itself earlier", [](Fixture& f) { f.actions['B'] = [&f] { f.move('B', 5); }; }, "ABC", "BAC"},
    {"sets its own key again: keeps its place",
     [](Fixture& f) {
       // A move to the same key must change nothing. If B were unlinked and put back, the walk
       // would step back to A and visit B again.
       f.actions['B'] = [&f] { f.move('B', 20); };
       f.actions['C'] = [&f] { f.move('C', 30); };
     },
     "ABC", "ABC"},
    {"moves its next before itself", [](Fixture& f) { f.actions['B'] = [&f] { f.move('C', 5); }; }, "AB", "CAB"},
    {"nested walk destroys the outer's current",
     [](Fixture& f) {
       // Both iterators are registered, so killing B inside the nested walk moves the outer one as
       // well: the nested walk goes on to c, then the outer one to C.
       f.actions['B'] = [&f] { f.walk(true); };
       f.actions['a'] = [&f] { f.kill('B'); };
     },
     "ABacC", "AC"},
    {"nested walk destroys the outer's next",
     [](Fixture& f) {
       f.actions['B'] = [&f] { f.walk(true); };
       f.actions['b'] = [&f] { f.kill('C'); };
     },
     "ABab", "AB"},
    {"nested walk's current destroys itself",
     [](Fixture& f) {
       f.actions['A'] = [&f] { f.walk(true); };
       f.actions['b'] = [&f] { f.kill('B'); };
     },
     "AabcC", "AC"},
};

TEST(SortedListTest, ForwardWalkMutations) {
  for (const WalkCase& c : kForwardCases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.add('A', 10);
    f.add('B', 20);
    f.add('C', 30);
    c.arrange(f);
    f.walk();
    EXPECT_EQ(f.visits, c.visits);
    EXPECT_EQ(f.order(), c.after);
    EXPECT_FALSE(f.list.walking());
    EXPECT_EQ(f.list.count(), static_cast<std::int32_t>(c.after.size()));
  }
}

// The walk goes from tail to head, so ahead of it means a smaller key: D at 15 is still visited
// between B and A, while D at 25 is not.
const WalkCase kReverseCases[] = {
    {"nothing changes", [](Fixture&) {}, "CBA", "ABC"},
    {"tail destroys itself", [](Fixture& f) { f.actions['C'] = [&f] { f.kill('C'); }; }, "CBA", "AB"},
    {"middle destroys itself", [](Fixture& f) { f.actions['B'] = [&f] { f.kill('B'); }; }, "CBA", "AC"},
    {"head destroys itself", [](Fixture& f) { f.actions['A'] = [&f] { f.kill('A'); }; }, "CBA", "BC"},
    {"destroys the one it goes to next", [](Fixture& f) { f.actions['B'] = [&f] { f.kill('A'); }; }, "CB", "BC"},
    {"destroys the one it came from", [](Fixture& f) { f.actions['B'] = [&f] { f.kill('C'); }; }, "CBA", "AB"},
    {"inserts ahead of the walk", [](Fixture& f) { f.actions['B'] = [&f] { f.add('D', 15); }; }, "CBDA", "ADBC"},
    {"inserts behind the walk", [](Fixture& f) { f.actions['B'] = [&f] { f.add('D', 25); }; }, "CBA", "ABDC"},
};

TEST(SortedListTest, ReverseWalkMutations) {
  for (const WalkCase& c : kReverseCases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.add('A', 10);
    f.add('B', 20);
    f.add('C', 30);
    c.arrange(f);
    f.reverseWalk();
    EXPECT_EQ(f.visits, c.visits);
    EXPECT_EQ(f.order(), c.after);
    EXPECT_FALSE(f.list.walking());
  }
}

TEST(SortedListTest, EqualKeysKeepRegistrationOrder) {
  Fixture f;
  f.add('a', 500);
  f.add('b', 100);
  f.add('c', 500);
  f.add('d', 240);
  // a and c share the key 500 and keep the order in which they were added, behind 100 and 240.
  EXPECT_EQ(f.order(), "bdac");
  EXPECT_EQ(f.list.head()->prevItem(), nullptr);
  EXPECT_EQ(f.list.tail()->nextItem(), nullptr);
}

TEST(SortedListTest, EmptyWalkCallsNothingAndLeavesNoRegistration) {
  Fixture f;
  f.walk();
  f.reverseWalk();
  EXPECT_EQ(f.visits, "");
  EXPECT_FALSE(f.list.walking());
  EXPECT_EQ(f.list.begin(), f.list.end());
  EXPECT_EQ(f.list.rbegin(), f.list.rend());
}

TEST(SortedListTest, FindAndEraseOfUnlinkedItems) {
  Fixture f;
  f.add('A', 1);
  // The constructor links X, so it has to be erased to become a loose item; the fixture still owns
  // and deletes it.
  Node* loose = new Node(f, 'X', 2);
  f.list.erase(f.list.find(loose));
  EXPECT_EQ(f.list.find(loose).state(), List::BaseIterator::kNull);
  // Erasing a null position and inserting a linked item change nothing.
  EXPECT_EQ(f.list.erase(f.list.find(loose)).state(), List::BaseIterator::kNull);
  EXPECT_EQ(f.list.insertSorted(f.alive.at('A')).state(), List::BaseIterator::kNull);
  EXPECT_EQ(f.order(), "A");
  EXPECT_EQ(f.list.count(), 1);
}

TEST(SortedListTest, EraseAnswersThePositionAfter) {
  Fixture f;
  f.add('A', 1);
  f.add('B', 2);
  Node* a = f.alive.at('A');
  Node* b = f.alive.at('B');
  List::Iterator next = f.list.erase(f.list.find(a));
  EXPECT_EQ(next.item(), b);
  EXPECT_EQ(f.list.erase(f.list.find(b)), f.list.end());
  EXPECT_TRUE(f.list.empty());
  // Erasing only unlinked the nodes; they are still alive and can be linked again.
  f.list.insertSorted(a);
  f.list.insertSorted(b);
}

TEST(SortedListTest, IteratorSteps) {
  Fixture f;
  // rend() is the position before the first item and end() the one after the last; in an empty
  // list one step leads from either to the other.
  List::Iterator it = f.list.rend();
  ++it;
  EXPECT_EQ(it, f.list.end()) << "before-first of an empty list steps to the end";
  --it;
  EXPECT_EQ(it, f.list.rend()) << "end of an empty list steps back to before-first";
  f.add('A', 1);
  f.add('B', 2);
  it = f.list.end();
  --it;
  EXPECT_EQ(it->id, 'B');
  --it;
  --it;
  EXPECT_EQ(it, f.list.rend());
  ++it;
  EXPECT_EQ(it->id, 'A');
  List::Iterator null;
  ++null;
  --null;
  EXPECT_EQ(null.state(), List::BaseIterator::kNull);
}

TEST(SortedListTest, CopiesOfARegisteredIteratorAreNotRegistered) {
  Fixture f;
  f.add('A', 1);
  f.add('B', 2);
  List::Iterator it;
  f.list.registerForward(it);
  it = f.list.begin();
  {
    List::Iterator copy = it;
    EXPECT_FALSE(copy.registered());
    EXPECT_EQ(copy, it);
  }
  EXPECT_TRUE(it.registered());
  f.kill('A');
  EXPECT_EQ(it, f.list.rend()) << "the registered iterator stepped off the erased head";
  // The iterator is still in scope, so it is taken off by hand before walking() can be false.
  f.list.detachIterator(it);
  EXPECT_FALSE(f.list.walking());
}

TEST(SortedListTest, DestroyedListLetsItsItemsAndWalksGo) {
  struct Plain;
  using PlainList = ornp::SortedExclusiveBidirectionalList<Plain, Plain>;
  struct Plain : PlainList::Item {};
  Plain a, b;
  // Declared outside the block, so the iterator, like the items, outlives the list. The list has
  // to clear their links as it goes, or the iterator would keep pointing at a destroyed list.
  PlainList::Iterator it;
  {
    PlainList list;
    list.insertSorted(&a);
    list.insertSorted(&b);
    list.registerForward(it);
    it = list.begin();
  }
  EXPECT_EQ(a.nextItem(), nullptr);
  EXPECT_EQ(b.prevItem(), nullptr);
  EXPECT_FALSE(it.registered());
  EXPECT_EQ(it.list(), nullptr);
}

}  // namespace
