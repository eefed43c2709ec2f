// What the test programs know of the sanitizers they were built with.
#ifndef DFN_TESTS_SUPPORT_SANITIZERS_H
#define DFN_TESTS_SUPPORT_SANITIZERS_H

namespace dfn::testing {

// AddressSanitizer reserves terabytes of address space, so address-space
// limits cannot be applied to a program built with it.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

}  // namespace dfn::testing

#endif  // DFN_TESTS_SUPPORT_SANITIZERS_H
