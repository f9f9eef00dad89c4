#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OSTRANE_LEAK_CHECKER 1
#include <sanitizer/lsan_interface.h>
#endif
#elif defined(__SANITIZE_ADDRESS__)
#define OSTRANE_LEAK_CHECKER 1
#include <sanitizer/lsan_interface.h>
#endif

namespace test_support {

// The GL driver keeps allocations that it never frees once it is unloaded;
// they are not ours, so the leak checker looks away while it is in use.
struct DriverAllocations {
#ifdef OSTRANE_LEAK_CHECKER
    DriverAllocations() {
        __lsan_disable();
    }
    ~DriverAllocations() {
        __lsan_enable();
    }
#endif
};

// Whether a check that needs OpenGL must run: CI sets OSTRANE_REQUIRE_GL, as
// its machine has Mesa's software OpenGL and a skipped picture check there
// would be a silent pass.
inline bool gl_required() {
    return std::getenv("OSTRANE_REQUIRE_GL") != nullptr;
}

}  // namespace test_support

// Leaves a test that cannot get OpenGL (or the offscreen video it runs on):
// a skip on a machine without it, a failure where OSTRANE_REQUIRE_GL is set.
#define OSTRANE_SKIP_WITHOUT_GL(why)                                                          \
    do {                                                                                      \
        const std::string ostrane_why = (why);                                                \
        if (test_support::gl_required()) GTEST_FAIL() << ostrane_why << " (OpenGL required)"; \
        GTEST_SKIP() << ostrane_why;                                                          \
    } while (false)
