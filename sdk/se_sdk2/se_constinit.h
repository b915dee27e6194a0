// SE_CONSTINIT: marks an object of static storage that must be initialized without running code.
//
// The library runs nothing of its own when the host loads it, so its library-wide objects (the
// shared SEProcessMemberInfo and the shared SEGuiPin) are constant-initialized: their values are
// in the image as mapped. With a compiler that knows `constinit` (or GCC's and Clang's spelling of
// it in C++17) an initializer that would need code at load fails to compile; elsewhere the
// static_assert beside each such object proves that its initializer is a constant expression,
// which the language then requires to be applied before any code runs.
#ifndef SE_SDK2_SE_CONSTINIT_H
#define SE_SDK2_SE_CONSTINIT_H

#if defined(__cpp_constinit)
#define SE_CONSTINIT constinit
#elif defined(__clang__)
#define SE_CONSTINIT [[clang::require_constant_initialization]]
#elif defined(__GNUC__) && __GNUC__ >= 10
#define SE_CONSTINIT __constinit
#else
#define SE_CONSTINIT
#endif

#endif
