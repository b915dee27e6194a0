#include "probes/BlockTable.h"

#include <windows.h>

#include <cstdint>

namespace modhost {

bool BlockTable::insert(void *address, const Block &block) {
    if ((m_count + 1) * 2 > m_capacity && !grow()) {
        return false;
    }
    std::size_t i = home(address);
    while (m_entries[i].address != nullptr && m_entries[i].address != address) {
        i = next(i);
    }
    if (m_entries[i].address == nullptr) {
        ++m_count;
    }
    m_entries[i] = Entry{address, block};
    return true;
}

bool BlockTable::take(void *address, Block &block) {
    if (m_capacity == 0) {
        return false;
    }
    for (std::size_t i = home(address); m_entries[i].address != nullptr; i = next(i)) {
        if (m_entries[i].address == address) {
            block = m_entries[i].block;
            remove(i);
            return true;
        }
    }
    return false;
}

std::size_t BlockTable::home(const void *address) const {
    const uint64_t mixed = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(address)) * 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(mixed >> 32) & (m_capacity - 1);
}

// Empties slot `hole`, moving back each later entry of its run that may stand there.
void BlockTable::remove(std::size_t hole) {
    --m_count;
    for (std::size_t j = next(hole); m_entries[j].address != nullptr; j = next(j)) {
        const std::size_t want = home(m_entries[j].address);
        // The entry at j stays where its home lies cyclically in (hole, j].
        const bool stays = hole <= j ? (hole < want && want <= j) : (hole < want || want <= j);
        if (!stays) {
            m_entries[hole] = m_entries[j];
            hole = j;
        }
    }
    m_entries[hole].address = nullptr;
}

bool BlockTable::grow() {
    const std::size_t capacity = m_capacity == 0 ? 4096 : m_capacity * 2;
    auto *entries =
        static_cast<Entry *>(VirtualAlloc(nullptr, capacity * sizeof(Entry), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (entries == nullptr) {
        return false;
    }
    Entry *old = m_entries;
    const std::size_t old_capacity = m_capacity;
    m_entries = entries; // committed pages come zeroed: every slot empty
    m_capacity = capacity;
    m_count = 0;
    for (std::size_t i = 0; i < old_capacity; ++i) {
        if (old[i].address != nullptr) {
            insert(old[i].address, old[i].block);
        }
    }
    if (old != nullptr) {
        VirtualFree(old, 0, MEM_RELEASE);
    }
    return true;
}

} // namespace modhost
