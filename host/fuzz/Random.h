// Random: the fuzzer's source of choices, the same on every platform for the same seed.
#ifndef MODHOST_FUZZ_RANDOM_H
#define MODHOST_FUZZ_RANDOM_H

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace modhost::fuzz {

// One step of SplitMix64: spreads a seed's bits before it starts the engine.
inline uint64_t splitMix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Draws from the generator's own arithmetic rather than the standard distributions, whose results
// differ between standard libraries: a session must read the same wherever it is made.
class Random {
  public:
    explicit Random(uint64_t seed) : m_engine(splitMix(seed)) {}
    uint64_t bits() { return m_engine(); }
    // 0 to n - 1 (n > 0), without the bias of a plain remainder.
    uint64_t below(uint64_t n) {
        const uint64_t limit = UINT64_MAX - UINT64_MAX % n;
        uint64_t x = bits();
        while (x >= limit) {
            x = bits();
        }
        return x % n;
    }
    int32_t range(int32_t low, int32_t high) {
        return static_cast<int32_t>(low + static_cast<int64_t>(below(static_cast<uint64_t>(high - low) + 1)));
    }
    bool chance(unsigned percent) { return below(100) < percent; }
    template <class T, std::size_t N> const T &pick(const T (&items)[N]) { return items[below(N)]; }
    template <class T> const T &pick(const std::vector<T> &items) { return items[below(items.size())]; }
    // An index into `weights`, each chosen in proportion to its weight.
    std::size_t weighted(const std::vector<unsigned> &weights) {
        unsigned total = 0;
        for (unsigned w : weights) {
            total += w;
        }
        uint64_t x = below(total);
        for (std::size_t k = 0; k < weights.size(); ++k) {
            if (x < weights[k]) {
                return k;
            }
            x -= weights[k];
        }
        return weights.size() - 1;
    }

  private:
    std::mt19937_64 m_engine;
};

} // namespace modhost::fuzz

#endif
