// The text lengths the copy benchmarks run at: 16 B, 1 KiB, 64 KiB, 1 MiB, 16 MiB and 64 MiB.
#ifndef TEXTSTASH_BENCH_COPY_SIZES_H
#define TEXTSTASH_BENCH_COPY_SIZES_H

#include <cstdint>

namespace bench {
inline constexpr int64_t kCopySizes[] = {16, 1 << 10, 64 << 10, 1 << 20, 16 << 20, 64 << 20};
} // namespace bench

#endif
