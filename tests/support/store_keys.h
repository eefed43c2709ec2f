// The keys of a section store, as the tests compare them.
#ifndef DFN_TESTS_SUPPORT_STORE_KEYS_H
#define DFN_TESTS_SUPPORT_STORE_KEYS_H

#include <string>
#include <vector>

#include "dfn/records.h"

namespace dfn::testing {

// The store's keys in its order.
inline std::vector<std::string> keysOf(const SectionStore& store) {
  std::vector<std::string> keys;
  keys.reserve(store.size());
  for (const auto& [key, section] : store) {
    keys.push_back(key);
  }
  return keys;
}

}  // namespace dfn::testing

#endif  // DFN_TESTS_SUPPORT_STORE_KEYS_H
