// A replaceable global allocator for this test program: counts every allocation and can be told
// to fail the next one, so that tests can check allocation counts and out-of-memory paths.
#ifndef TESTS_ALLOC_COUNTING_ALLOCATOR_H
#define TESTS_ALLOC_COUNTING_ALLOCATOR_H

#include <cstddef>

namespace counting_allocator {

struct Counts {
    std::size_t allocations = 0; // attempted, failed ones included
    long live = 0;               // allocated and not yet released
};

Counts counts();
// The next `skip` allocations succeed, the one after fails (bad_alloc, or null for nothrow).
void failAfter(std::size_t skip);
void stopFailing();

// Counts what one piece of code allocates.
class Scope {
  public:
    Scope() : m_start(counts()) {}
    std::size_t allocations() const { return counts().allocations - m_start.allocations; }
    long live() const { return counts().live - m_start.live; }

  private:
    Counts m_start;
};

} // namespace counting_allocator

#endif
