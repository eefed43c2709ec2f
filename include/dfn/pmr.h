// The polymorphic memory resources the records are made with, as dfn::pmr.
//
// This is std::pmr. A standard library that has no <memory_resource> yet (the
// libc++ of older Emscripten releases) has the same types, under the same
// names, in its <experimental/memory_resource>, which then serves.
#ifndef DFN_PMR_H
#define DFN_PMR_H

#if __has_include(<memory_resource>)
#include <memory_resource>
#include <string>
#include <vector>

namespace dfn {
namespace pmr = std::pmr;
}  // namespace dfn
#else
#include <experimental/memory_resource>
#include <experimental/string>
#include <experimental/vector>

namespace dfn {
namespace pmr = std::experimental::pmr;
}  // namespace dfn
#endif

#endif  // DFN_PMR_H
