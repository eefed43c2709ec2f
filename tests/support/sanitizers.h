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

// ThreadSanitizer maps its shadow memory when the program starts: under a
// limit on the address space it cannot start at all.
#if defined(__SANITIZE_THREAD__)
inline constexpr bool kThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
inline constexpr bool kThreadSanitizer = true;
#else
inline constexpr bool kThreadSanitizer = false;
#endif
#else
inline constexpr bool kThreadSanitizer = false;
#endif

// Whether a limit on the address space can be applied to a test program or
// a program under test, and, when it cannot, why.
inline constexpr bool kAddressSpaceLimits = !kAddressSanitizer && !kThreadSanitizer;
inline constexpr const char* kNoAddressSpaceLimits =
    kAddressSanitizer ? "AddressSanitizer reserves terabytes of address space, more than any "
                        "limit that would make loading fail"
                      : "ThreadSanitizer maps its shadow memory at start and cannot start under "
                        "a limit on the address space";

}  // namespace dfn::testing

#endif  // DFN_TESTS_SUPPORT_SANITIZERS_H
