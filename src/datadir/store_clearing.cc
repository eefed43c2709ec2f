#include "datadir/store_clearing.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <optional>
#include <span>
#include <system_error>
#include <vector>

#include "datadir/parked_threads.h"
#include "script/section_access.h"

namespace dfn {
namespace {

using internal::SectionAccess;

// Fewer pairs than this are destroyed faster than a parked thread wakes.
constexpr std::size_t kPairsPerThread = 512;

std::size_t pairsIn(std::span<const SectionAccess::MadeIn> made) {
  std::size_t pairs = 0;
  for (const SectionAccess::MadeIn& in : made) {
    pairs += in.pairs.size();
  }
  return pairs;
}

// Destroys the pairs of `made` on up to `threads` threads: the later half of
// the lists goes to a parked thread, which halves them again, while this one
// halves the first half, so that no thread wakes more than a few others. The
// pairs made in one memory are destroyed on one thread: they share the
// memory's count of sections, which threads would pass around.
void destroyOn(unsigned threads, std::span<const SectionAccess::MadeIn> made) {
  if (threads >= 2 && made.size() >= 2 && pairsIn(made) >= 2 * kPairsPerThread) {
    const std::span<const SectionAccess::MadeIn> first = made.first(made.size() / 2);
    const std::span<const SectionAccess::MadeIn> later = made.subspan(first.size());
    const unsigned laterThreads = threads / 2;
    std::optional<ParkedWork> helper;
    try {
      helper.emplace(runParked([laterThreads, later] { destroyOn(laterThreads, later); }));
    } catch (const std::system_error&) {  // no thread to be had: here
    } catch (const std::bad_alloc&) {
    }
    if (!helper) {
      destroyOn(1, later);
    }
    destroyOn(threads - laterThreads, first);
    if (helper) {
      helper->wait();
    }
    return;
  }
  for (const SectionAccess::MadeIn& in : made) {
    SectionAccess::destroyPairs(in.pairs);
  }
}

}  // namespace

void clearStore(SectionStore& store, unsigned threads) {
  SectionAccess::clearWith(store, [threads](std::span<const SectionAccess::MadeIn> made) {
    destroyOn(std::max(threads, 1U), made);
  });
}

}  // namespace dfn
