/*
 * Checks who owns the verdicts of a DirectLink. Reserved verdicts start with status 1 and no
 * obstacles, an edge added to a graph gets arrays of its own, and that copy outlasts its source
 * and the graph's growth. The tests call freeVerdicts on the links they reserved themselves.
 */
#include <gtest/gtest.h>

#include "nav/visgrh/visibility_graph.h"

namespace {

using nav::visgrh::DirectLink;
using nav::visgrh::Vertex;
using nav::visgrh::VisibilityGraph;

// A link of two verdicts, the first listing two obstacles.
struct TwoVerdictLink {
  // The second verdict stays as reserved, so the copy test also sees default values carried over.
  TwoVerdictLink() {
    EXPECT_TRUE(link.reserveVerdicts(2));
    link.cost = 4;
    link.perClass[0].status = 0;
    link.perClass[0].cost = 5;
    // Room for three but only two pushed, so count and capacity differ.
    EXPECT_TRUE(link.perClass[0].obstacles.reserve(3));
    link.perClass[0].obstacles.push({&a});
    link.perClass[0].obstacles.push({&b});
  }
  ~TwoVerdictLink() { link.freeVerdicts(); }
  nav::UnavoidableObstacle a, b;
  DirectLink link;
};

TEST(DirectLink, NewVerdictsSayNoStraightWalk) {
  DirectLink link;
  ASSERT_TRUE(link.reserveVerdicts(3));
  ASSERT_EQ(link.perClass.count, 3u);
  for (const DirectLink::PreprocessedInfo& v : link.perClass) {
    EXPECT_EQ(v.status, 1u);
    EXPECT_EQ(v.obstacles.count, 0u);
  }
  link.freeVerdicts();
  EXPECT_EQ(link.perClass.items, nullptr);
}

TEST(DirectLink, CopyHasVerdictsOfItsOwn) {
  VisibilityGraph graph;
  ASSERT_TRUE(graph.reserveVertices(2));
  ASSERT_TRUE(graph.reserveEdges(1));
  for (int i = 0; i < 2; ++i) {
    graph.addVertex(Vertex{});
    // Both ends need room, since the edge added below is listed at vertex 1 as well as at 0.
    ASSERT_TRUE(graph.reserveAdjacency(static_cast<std::uint32_t>(i), 1));
  }
  {
    TwoVerdictLink source;
    ASSERT_TRUE(graph.addEdge(0, 1, source.link, true));
    const DirectLink& copy = graph.edges[0].link;
    ASSERT_EQ(copy.perClass.count, 2u);
    EXPECT_NE(copy.perClass.items, source.link.perClass.items);
    EXPECT_NE(copy.perClass[0].obstacles.items, source.link.perClass[0].obstacles.items);
    EXPECT_EQ(copy.cost, 4);
    EXPECT_EQ(copy.perClass[0].status, 0u);
    EXPECT_EQ(copy.perClass[0].cost, 5);
    ASSERT_EQ(copy.perClass[0].obstacles.count, 2u);
    // Only the list is duplicated; its entries still point at the source's obstacles.
    EXPECT_EQ(copy.perClass[0].obstacles[1].get(), &source.b);
    EXPECT_EQ(copy.perClass[1].status, 1u);
    EXPECT_EQ(copy.perClass[1].obstacles.count, 0u);
  }
  // The source is gone; the copy still answers, and moves with the graph's
  // growth. The sanitizers check that the graph frees it once.
  ASSERT_TRUE(graph.growForTemporaries(1, 1));
  const DirectLink& moved = graph.edges[0].link;
  ASSERT_EQ(moved.perClass.count, 2u);
  // Only the count is read here: the obstacles a and b went with the source, so the addresses in
  // the list must not be followed.
  EXPECT_EQ(moved.perClass[0].obstacles.count, 2u);
  EXPECT_EQ(graph.vertices[1].adjacency[0].edge, 0);
}

TEST(DirectLink, QueryLinksCopyNothing) {
  // A link without verdicts is a valid source: the copy succeeds and its array stays null.
  DirectLink empty, slot;
  ASSERT_TRUE(slot.copyFrom(empty));
  EXPECT_EQ(slot.perClass.items, nullptr);
  EXPECT_EQ(slot.perClass.count, 0u);
}

}  // namespace
