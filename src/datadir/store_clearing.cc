#include "datadir/store_clearing.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <span>
#include <system_error>
#include <vector>

#include "datadir/parked_threads.h"
#include "script/section_access.h"

namespace dfn {
namespace {

using internal::SectionAccess;
using Pairs = std::span<SectionStore::value_type* const>;

// Fewer pairs a thread than this are destroyed faster than a parked thread
// wakes.
constexpr std::size_t kPairsPerThread = 4096;

}  // namespace

void clearStore(SectionStore& store, unsigned threads) {
  SectionAccess::clearWith(store, [threads](Pairs pairs) {
    const std::size_t parts =
        std::clamp<std::size_t>(pairs.size() / kPairsPerThread, 1, std::max(threads, 1U));
    const auto part = [&](std::size_t index) {
      const std::size_t from = index * pairs.size() / parts;
      return pairs.subspan(from, (index + 1) * pairs.size() / parts - from);
    };
    std::vector<ParkedWork> helpers;
    std::size_t handedOut = 1;  // part 0 is this thread's
    try {
      helpers.reserve(parts - 1);
      for (; handedOut < parts; ++handedOut) {
        helpers.push_back(
            runParked([mine = part(handedOut)] { SectionAccess::destroyPairs(mine); }));
      }
    } catch (const std::system_error&) {  // no thread to be had: the rest here
    } catch (const std::bad_alloc&) {
    }
    for (std::size_t index = handedOut; index < parts; ++index) {
      SectionAccess::destroyPairs(part(index));
    }
    SectionAccess::destroyPairs(part(0));
    for (ParkedWork& helper : helpers) {
      helper.wait();
    }
  });
}

}  // namespace dfn
