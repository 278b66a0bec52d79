// The path finder against Boost.Graph on random geometric graphs.
#include <gtest/gtest.h>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/connected_components.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>
#include <cmath>
#include <random>
#include <vector>

#include "nav/grh/graph.h"
#include "nav/obstacle.h"

namespace {

struct Site {
  float x = 0, z = 0;
};

struct Link {
  float cost = 0;
  float length = 0;
  nav::UnavoidableObstacle* obstacle = nullptr;
};

using TestGraph = grh::Graph<Site, Link>;

// Lengths as costs, straight-line distance as a consistent estimate.
struct Distance {
  bool checkLink(TestGraph&, std::int32_t, std::int32_t, Link& link) const {
    link.cost = link.length;
    return true;
  }
  float estimate(TestGraph& g, std::int32_t a, std::int32_t b) const {
    const Site& p = g.vertices[a].value;
    const Site& q = g.vertices[b].value;
    return std::sqrt((p.x - q.x) * (p.x - q.x) + (p.z - q.z) * (p.z - q.z));
  }
};

struct Edge {
  std::int32_t a, b;
  float length;
};

// n random sites in a 100 square, each linked both ways to the sites within reach.
void randomGraph(std::mt19937* random, int n, float reach, TestGraph* g, std::vector<Edge>* edges) {
  std::uniform_real_distribution<float> coordinate(0, 100);
  ASSERT_TRUE(g->reserveVertices(static_cast<std::uint32_t>(n)));
  for (int i = 0; i < n; ++i) g->addVertex(Site{coordinate(*random), coordinate(*random)});
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) {
      const Site& p = g->vertices[i].value;
      const Site& q = g->vertices[j].value;
      float d = std::sqrt((p.x - q.x) * (p.x - q.x) + (p.z - q.z) * (p.z - q.z));
      if (d <= reach) edges->push_back({i, j, d});
    }
  std::vector<std::uint32_t> degree(static_cast<std::size_t>(n));
  for (const Edge& e : *edges) ++degree[static_cast<std::size_t>(e.a)], ++degree[static_cast<std::size_t>(e.b)];
  for (int i = 0; i < n; ++i) ASSERT_TRUE(g->reserveAdjacency(static_cast<std::uint32_t>(i), degree[static_cast<std::size_t>(i)]));
  ASSERT_TRUE(g->reserveEdges(static_cast<std::uint32_t>(edges->size())));
  for (const Edge& e : *edges) ASSERT_TRUE(g->addEdge(e.a, e.b, Link{0, e.length, nullptr}, true));
}

using BoostGraph = boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS, boost::no_property,
                                         boost::property<boost::edge_weight_t, float>>;

TEST(PathFinder, BestFirstCostsMatchDijkstra) {
  std::mt19937 random(62);
  for (int round = 0; round < 20; ++round) {
    TestGraph g;
    std::vector<Edge> edges;
    randomGraph(&random, 60, 22, &g, &edges);
    BoostGraph b(60);
    for (const Edge& e : edges) boost::add_edge(static_cast<std::size_t>(e.a), static_cast<std::size_t>(e.b), e.length, b);
    std::vector<float> distance(60);
    boost::dijkstra_shortest_paths(b, 0, boost::distance_map(distance.data()));
    TestGraph::Path path;
    ASSERT_TRUE(path.reserve(60));
    for (std::int32_t target = 1; target < 60; target += 7) {
      bool reachable = distance[static_cast<std::size_t>(target)] < std::numeric_limits<float>::max();
      bool found = g.pathFinder.run(g, Distance{}, 0, target, &path);
      ASSERT_EQ(found, reachable) << round << " " << target;
      if (!found) continue;
      EXPECT_NEAR(g.pathFinder.records[target].cost, distance[static_cast<std::size_t>(target)], 1e-3f);
      EXPECT_EQ(path.items[0], 0);
      EXPECT_EQ(path.items[path.count - 1], target);
    }
    path.release();
  }
}

TEST(PathFinder, ReachabilityMatchesComponentsWithGatesShut) {
  std::mt19937 random(11);
  std::bernoulli_distribution shut(0.3);
  for (int round = 0; round < 20; ++round) {
    TestGraph g;
    std::vector<Edge> edges;
    randomGraph(&random, 40, 20, &g, &edges);
    std::vector<nav::UnavoidableObstacle> gates(edges.size());
    BoostGraph b(40);
    for (std::size_t i = 0; i < edges.size(); ++i) {
      g.edges[i].link.obstacle = &gates[i];
      gates[i].setActive(shut(random) ? 1 : 0);
      if (!gates[i].isActive())
        boost::add_edge(static_cast<std::size_t>(edges[i].a), static_cast<std::size_t>(edges[i].b), 1.0f, b);
    }
    std::vector<int> component(40);
    boost::connected_components(b, component.data());
    for (std::int32_t target = 0; target < 40; target += 3)
      EXPECT_EQ(g.pathFinder.runToTarget(g, 0, target, nullptr), component[0] == component[static_cast<std::size_t>(target)])
          << round << " " << target;
  }
}

// A search leaves records behind that the next start must renew, whether
// it opened a few vertices or most: searches run one after another on one
// graph leave the same records and paths as each run on a graph just loaded
// (every record new).
TEST(PathFinder, EachSearchStartsFromNewRecords) {
  std::mt19937 random(5), twin(5);
  TestGraph g, fresh;
  std::vector<Edge> edges, twinEdges;
  randomGraph(&random, 60, 25, &g, &edges);
  randomGraph(&twin, 60, 25, &fresh, &twinEdges);
  TestGraph::Path path, expected;
  ASSERT_TRUE(path.reserve(60) && expected.reserve(60));
  std::uniform_int_distribution<std::int32_t> vertex(0, 59);
  for (int i = 0; i < 200; ++i) {
    std::int32_t from = vertex(random), to = vertex(random);
    bool best = i % 3 != 0;
    fresh.pathFinder.forget();
    bool found = best ? g.pathFinder.run(g, Distance{}, from, to, &path) : g.pathFinder.runToTarget(g, from, to, &path);
    bool wanted = best ? fresh.pathFinder.run(fresh, Distance{}, from, to, &expected)
                       : fresh.pathFinder.runToTarget(fresh, from, to, &expected);
    ASSERT_EQ(found, wanted) << i;
    if (found) {
      ASSERT_EQ(path.count, expected.count) << i;
      for (std::int32_t k = 0; k < path.count; ++k) EXPECT_EQ(path.items[k], expected.items[k]) << i;
    }
    for (std::uint32_t v = 0; v < 60; ++v) {
      const TestGraph::PathFindingData& a = g.pathFinder.records[v];
      const TestGraph::PathFindingData& b = fresh.pathFinder.records[v];
      ASSERT_TRUE(a.state == b.state && a.parent == b.parent && a.cost == b.cost && a.estimate == b.estimate)
          << i << " " << v;
    }
  }
  path.release();
  expected.release();
}

// A chain 0 - 1 - 2 - 3 - 4 with unit links and a spare vertex 5.
void chain(TestGraph* g) {
  ASSERT_TRUE(g->reserveVertices(6) && g->reserveEdges(8));
  for (int i = 0; i < 6; ++i) {
    g->addVertex(Site{float(i), 0});
    ASSERT_TRUE(g->reserveAdjacency(static_cast<std::uint32_t>(i), 3));
  }
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(g->addEdge(i, i + 1, Link{0, 1, nullptr}, true));
}

TEST(PathFinder, Rules) {
  TestGraph g;
  chain(&g);
  TestGraph::Path path;
  ASSERT_TRUE(path.reserve(6));
  // To itself.
  ASSERT_TRUE(g.pathFinder.run(g, Distance{}, 2, 2, &path));
  ASSERT_EQ(path.count, 1);
  EXPECT_EQ(path.items[0], 2);
  // No path: the caller's path as it was.
  EXPECT_FALSE(g.pathFinder.run(g, Distance{}, 0, 5, &path));
  EXPECT_EQ(path.count, 1);
  EXPECT_FALSE(g.pathFinder.runToTarget(g, 0, 5, &path));
  // A short path keeps the end nearest the target, in order.
  TestGraph::Path three;
  ASSERT_TRUE(three.reserve(3));
  ASSERT_TRUE(g.pathFinder.run(g, Distance{}, 0, 4, &three));
  ASSERT_EQ(three.count, 3);
  EXPECT_EQ(three.items[0], 2);
  EXPECT_EQ(three.items[2], 4);
  // Breadth search over the chain.
  ASSERT_TRUE(g.pathFinder.runToTarget(g, 4, 0, &path));
  EXPECT_EQ(path.count, 5);
  EXPECT_EQ(path.items[0], 4);
  three.release();
  path.release();
}

TEST(PathFinder, TiesAndRelaxation) {
  // 0 links to 1 (length 2) and 2 (length 1); 2 links to 1 (length 1); 1 and
  // 2 to 3. Vertex 1 is reached at equal cost over 2 and keeps parent 0.
  TestGraph g;
  ASSERT_TRUE(g.reserveVertices(4) && g.reserveEdges(8));
  for (int i = 0; i < 4; ++i) {
    g.addVertex(Site{});
    ASSERT_TRUE(g.reserveAdjacency(static_cast<std::uint32_t>(i), 4));
  }
  ASSERT_TRUE(g.addEdge(0, 1, Link{0, 2, nullptr}, true));
  ASSERT_TRUE(g.addEdge(0, 2, Link{0, 1, nullptr}, true));
  ASSERT_TRUE(g.addEdge(2, 1, Link{0, 1, nullptr}, true));
  ASSERT_TRUE(g.addEdge(1, 3, Link{0, 5, nullptr}, true));
  TestGraph::Path path;
  ASSERT_TRUE(path.reserve(4));
  // Estimates are 0 (every site at the origin): costs decide alone.
  ASSERT_TRUE(g.pathFinder.run(g, Distance{}, 0, 3, &path));
  EXPECT_EQ(g.pathFinder.records[1].parent, 0);
  EXPECT_FLOAT_EQ(g.pathFinder.records[3].cost, 7);
  // A cheaper link found before the neighbour is taken replaces the parent.
  g.edges[0].link.length = 3;
  ASSERT_TRUE(g.pathFinder.run(g, Distance{}, 0, 3, &path));
  EXPECT_EQ(g.pathFinder.records[1].parent, 2);
  EXPECT_FLOAT_EQ(g.pathFinder.records[3].cost, 7);
  // Of equal keys the earlier open entry is taken.
  g.pathFinder.start(0);
  g.pathFinder.open.count = 0;
  for (std::int32_t v : {2, 1}) {
    g.pathFinder.records[v].state = 1;
    g.pathFinder.records[v].cost = 1;
    g.pathFinder.open.push(v);
  }
  EXPECT_EQ(g.pathFinder.takeCheapest(), 2);
  EXPECT_EQ(g.pathFinder.open.count, 1);
  // No key below the unreached cost: nothing is taken.
  g.pathFinder.records[1].cost = TestGraph::kUnreached;
  EXPECT_EQ(g.pathFinder.takeCheapest(), -1);
  path.release();
}

TEST(PathFinder, FullArraysRefuse) {
  TestGraph g;
  ASSERT_TRUE(g.reserveVertices(1) && g.reserveEdges(1));
  EXPECT_EQ(g.addVertex(Site{}), 0);
  EXPECT_EQ(g.addVertex(Site{}), -1);
  ASSERT_TRUE(g.reserveAdjacency(0, 1));
  EXPECT_TRUE(g.addEdge(0, 0, Link{}, false));
  EXPECT_FALSE(g.addEdge(0, 0, Link{}, false));
  EXPECT_EQ(g.appendEdge(Link{}), -1);
  // Room for one query's pair of temporaries.
  ASSERT_TRUE(g.growForTemporaries(1, 2));
  EXPECT_EQ(g.vertexCapacity, 3u);
  EXPECT_EQ(g.edgeCapacity, 1u * (1 + 2 + 1) + 1);
  EXPECT_EQ(g.vertices[0].adjacencyCapacity, 2);
  EXPECT_EQ(g.vertices[2].adjacencyCapacity, 3);
  EXPECT_EQ(g.savedVertexCount, 1u);
  EXPECT_EQ(g.vertices[0].adjacency[0].vertex, 0);
  EXPECT_EQ(g.pathFinder.recordCount, 3u);
}

}  // namespace
