// The order of a script of many objects: by the kinds' places in a dump and the list, each
// object after those it depends on, a cycle broken where the earliest object stands.
#include "workspace/fobject_scriptplan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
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

// A large file: the work of finding the order grows with the objects and their pairs (and the
// logarithm of their number that keeping them sorted costs), never with the square of their
// number. Counted at n and 8n objects for the shapes of real files: a chain of views, each
// listed before the one it reads; every object needing one (a function used in each table's
// default); tables that refer to each other in pairs (cycles to break); no pair at all.
TEST(ScriptOrder, EightTimesTheObjectsTakeEightTimesTheWork) {
  using TShape = std::function<void(size_t, std::vector<TOrderNode>&,
                                    std::vector<std::pair<size_t, size_t>>&)>;
  const std::vector<std::pair<const char*, TShape>> shapes = {
      {"chain",
       [](size_t n, auto& nodes, auto& after) {
         for (size_t i = 0; i < n; ++i) {
           nodes.push_back({50, int(i)});
           if (i > 0) after.emplace_back(i - 1, i);  // each needs the next in the list
         }
       }},
      {"star",
       [](size_t n, auto& nodes, auto& after) {
         for (size_t i = 0; i < n; ++i) {
           nodes.push_back({i + 1 == n ? 40 : 30, int(i)});
           if (i + 1 < n) after.emplace_back(i, n - 1);
         }
       }},
      {"pairs of cycles",
       [](size_t n, auto& nodes, auto& after) {
         for (size_t i = 0; i < n; ++i) {
           nodes.push_back({30, int(i)});
           after.emplace_back(i, i ^ 1);
         }
       }},
      {"no pairs",
       [](size_t n, auto& nodes, auto&) {
         for (size_t i = 0; i < n; ++i) nodes.push_back({int(i % 7) * 10, int(n - i)});
       }},
  };
  for (const auto& [what, shape] : shapes) {
    size_t work[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
      const size_t n = k == 0 ? 2000 : 16000;
      std::vector<TOrderNode> nodes;
      std::vector<std::pair<size_t, size_t>> after;
      shape(n, nodes, after);
      const std::vector<size_t> order = DependencyOrder(nodes, after, &work[k]);
      ASSERT_EQ(order.size(), n) << what;
      // Each node once, after what it needs unless a cycle was broken there.
      std::vector<size_t> place(n);
      for (size_t i = 0; i < n; ++i) place[order[i]] = i;
      size_t late = 0;
      for (const auto& [node, needed] : after) late += place[node] < place[needed];
      EXPECT_LE(late, std::string(what) == "pairs of cycles" ? n / 2 : 0) << what;
    }
    EXPECT_LE(work[1], 12 * work[0]) << what << ": " << work[0] << " then " << work[1];
  }
}

// What the catalogs say each node makes and needs, turned into the pairs the order follows.
// Objects: a table (1), its identity column's sequence (2) and the sequence's row type (3),
// which servers before 14 make and tie to the sequence; a function (4).
TEST(ScriptOrder, EachNeedFollowsTheOtherMakersOfItsObject) {
  using TPairs = std::vector<std::pair<quint64, size_t>>;
  struct TCase {
    const char* What;
    TPairs Made, Needed;
    std::vector<std::pair<size_t, size_t>> Expected;
  };
  const TCase cases[] = {
      {"a need follows every node that makes its object, never the needing node itself",
       {{4, 0}, {4, 1}, {1, 2}},
       {{4, 2}, {4, 0}, {1, 3}, {9, 3}},
       {{2, 0}, {2, 1}, {3, 2}}},
      // The table's node (0) makes the sequence and its row type; the sequence's own node (1),
      // which writes its privileges, makes them too and needs the table. Had the table's node
      // waited for the sequence's, the privileges would come first in the file.
      {"the identity sequence's row follows the table that makes the sequence",
       {{1, 0}, {2, 0}, {3, 0}, {2, 1}, {3, 1}},
       {{2, 0}, {2, 1}, {1, 1}},
       {{1, 0}}},
  };
  for (const TCase& c : cases) {
    std::vector<std::pair<size_t, size_t>> after;
    MatchMakers(c.Made, c.Needed, after);
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, c.Expected) << c.What;
  }
}

}  // namespace
