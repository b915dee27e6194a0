// BlockTable: the heap blocks a module was handed through the host's counting allocation
// functions (Windows), by address, with the size asked for and the heap each came from. An
// open-addressing table (linear probing, deletion by shifting back) in pages of its own from
// VirtualAlloc: not on any heap, so that a census of the process's heaps sees the module's blocks
// alone, and a lookup never allocates. Constant-initialized, with nothing to destroy: a module
// library may free blocks while it is unloaded at exit, after the program's static objects are
// gone. Not thread-safe: its user holds a lock.
#ifndef MODHOST_PROBES_BLOCKTABLE_H
#define MODHOST_PROBES_BLOCKTABLE_H

#if defined(_WIN32)

#include <cstddef>

namespace modhost {

struct Block {
    std::size_t size;
    void *heap; // the heap's handle; null for the C runtime's
};

class BlockTable {
  public:
    // False where no memory is left for the table.
    bool insert(void *address, const Block &block);
    // Takes `address` out; answers whether it was there, and what it held.
    bool take(void *address, Block &block);
    // Takes out every block of `heap`, calling `taken` with each.
    template <class Taken> void takeHeap(const void *heap, Taken taken) {
        for (std::size_t i = 0; i < m_capacity;) {
            if (m_entries[i].address != nullptr && m_entries[i].block.heap == heap) {
                taken(m_entries[i].block);
                remove(i); // what moves into the hole is looked at next
            } else {
                ++i;
            }
        }
    }

  private:
    struct Entry {
        void *address;
        Block block;
    };

    std::size_t home(const void *address) const;
    std::size_t next(std::size_t i) const { return (i + 1) & (m_capacity - 1); }
    void remove(std::size_t hole);
    bool grow();

    Entry *m_entries = nullptr;
    std::size_t m_capacity = 0; // a power of two
    std::size_t m_count = 0;
};

} // namespace modhost

#endif

#endif
