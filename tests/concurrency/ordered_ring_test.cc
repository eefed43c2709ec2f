// OrderedRing: tasks in the places of a ring, taken in order.
#include "concurrency/ordered_ring.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace dfn {
namespace {

struct Place {
  std::size_t input = 0;
  std::size_t output = 0;
  int uses = 0;
};

// Each task sees what was put in its place before it was added, and its
// result is read there once awaited; the places are used in turn, a ring's
// worth ahead at most.
TEST(OrderedRing, EachTaskUsesItsPlaceFromAddToAwait) {
  for (const unsigned threads : {1U, 2U, 8U}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    Executor executor(threads);
    std::vector<Place> places(3);
    OrderedRing<Place> ring(executor, places, [](Place& place, std::size_t task, unsigned) {
      place.output = place.input * 10 + task;
      ++place.uses;
    });
    EXPECT_EQ(ring.size(), 3U);
    constexpr std::size_t kTasks = 200;
    std::size_t added = 0;
    for (std::size_t task = 0; task < kTasks; ++task) {
      for (; added < kTasks && added < task + ring.size(); ++added) {
        ring.place(added).input = added + 1;
        EXPECT_EQ(ring.add(), added);
      }
      const Place& place = ring.await(task);
      ASSERT_EQ(&place, &places[task % 3]);
      ASSERT_EQ(place.output, (task + 1) * 10 + task);
    }
    EXPECT_EQ(places[0].uses + places[1].uses + places[2].uses, static_cast<int>(kTasks));
  }
}

}  // namespace
}  // namespace dfn
