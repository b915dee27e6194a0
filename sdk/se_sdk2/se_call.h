/* Calling convention and layout helpers shared by every protocol header.
 *
 * The host is a 32-bit Windows program that calls the library's entries, and is called back,
 * with the C calling convention. SE_CALL names that convention once; it stands on every function
 * type of the protocol and on every function whose address goes into a record, so that a function
 * of the wrong convention fails to compile instead of corrupting the host's stack. */
#ifndef SE_SDK2_SE_CALL_H
#define SE_SDK2_SE_CALL_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32) && !defined(_WIN64)
#define SE_CALL __cdecl
#else
#define SE_CALL
#endif

/* The layouts below are fixed for 32-bit addresses; SE_LAYOUT_32 is 1 where they apply as they
 * stand. On 64-bit targets every field that carries an address widens to the address size, and
 * the offsets are then the compiler's. */
#if UINTPTR_MAX == 0xFFFFFFFFu
#define SE_LAYOUT_32 1
#else
#define SE_LAYOUT_32 0
#endif

#ifdef __cplusplus
#include <type_traits>
#define SE_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#define SE_CHECK_STANDARD_LAYOUT(type)                                                                                 \
    static_assert(std::is_standard_layout<type>::value, #type " must be standard-layout")
#else
#define SE_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#define SE_CHECK_STANDARD_LAYOUT(type) _Static_assert(1, "")
#endif

/* Checks one field of a record on 32-bit targets; a no-op elsewhere. */
#if SE_LAYOUT_32
#define SE_CHECK_OFFSET(type, field, offset)                                                                           \
    SE_STATIC_ASSERT(offsetof(type, field) == (offset), #type "." #field " must be at " #offset)
#define SE_CHECK_SIZE(type, size) SE_STATIC_ASSERT(sizeof(type) == (size), #type " must be " #size " bytes")
#else
#define SE_CHECK_OFFSET(type, field, offset) SE_STATIC_ASSERT(1, "")
#define SE_CHECK_SIZE(type, size) SE_STATIC_ASSERT(1, "")
#endif

#endif
