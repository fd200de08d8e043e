// The order of a script of many objects: by the kinds' places in a dump and the list, each
// object after those it depends on, a cycle broken where the earliest object stands.
#include "workspace/fobject_scriptplan.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TOrderCase {
  const char* What;
  std::vector<TOrderNode> Nodes;
  std::vector<std::pair<size_t, size_t>> After;
  std::vector<size_t> Expected;
};

TEST(ScriptOrder, KindsThenListOrderThenWhatEachObjectNeeds) {
  const TOrderCase cases[] = {
      {"by phase, then by place in the list",
       {{30, 2}, {10, 5}, {30, 1}, {50, 0}},
       {},
       {1, 2, 0, 3}},
      {"a node waits for what it follows, even one of a later phase (a default calling a "
       "function)",
       {{30, 0}, {40, 1}, {40, 2}},
       {{0, 2}},
       {1, 2, 0}},
      {"a chain of views listed in reverse",
       {{50, 0}, {50, 1}, {50, 2}, {30, 3}},
       {{0, 1}, {1, 2}, {2, 3}},
       {3, 2, 1, 0}},
      {"what does not wait keeps the list order around what does",
       {{50, 0}, {50, 1}, {50, 2}},
       {{0, 2}},
       {1, 2, 0}},
      {"a cycle is broken at its earliest node; the rest follows what it needs",
       {{30, 0}, {30, 1}, {30, 2}, {10, 3}},
       {{0, 1}, {1, 0}, {2, 0}},
       {3, 0, 1, 2}},
      {"self and out-of-range pairs say nothing",
       {{20, 1}, {20, 0}},
       {{0, 0}, {1, 7}, {9, 0}},
       {1, 0}},
      {"a pair given twice is waited for once", {{10, 0}, {10, 1}}, {{0, 1}, {0, 1}}, {1, 0}},
  };
  for (const TOrderCase& c : cases)
    EXPECT_EQ(DependencyOrder(c.Nodes, c.After), c.Expected) << c.What;
  EXPECT_TRUE(DependencyOrder({}, {}).empty());
}

// A large file: the order is found in time that does not grow with the square of the objects.
TEST(ScriptOrder, TenThousandObjectsInAChain) {
  std::vector<TOrderNode> nodes;
  std::vector<std::pair<size_t, size_t>> after;
  const size_t n = 10000;
  for (size_t i = 0; i < n; ++i) {
    nodes.push_back({50, int(i)});
    if (i > 0) after.emplace_back(i - 1, i);  // each needs the next in the list
  }
  const std::vector<size_t> order = DependencyOrder(nodes, after);
  ASSERT_EQ(order.size(), n);
  EXPECT_EQ(order.front(), n - 1);
  EXPECT_EQ(order.back(), 0u);
}

}  // namespace
