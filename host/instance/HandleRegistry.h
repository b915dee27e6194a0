// HandleRegistry: the host's per-instance state, found from the host_handle that the host gave
// makeModule and that the instance's record carries back in every callback.
#ifndef MODHOST_HANDLEREGISTRY_H
#define MODHOST_HANDLEREGISTRY_H

#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace modhost {

// Handles are small numbers the host makes up, never addresses, unique across both sides.
inline int32_t nextHandle() {
    static std::atomic<int32_t> last{0x1000};
    return ++last;
}

template <class T> class HandleRegistry {
  public:
    static int32_t add(T *owner) {
        std::lock_guard<std::mutex> lock(state().mutex);
        const int32_t handle = nextHandle();
        state().owners[handle] = owner;
        return handle;
    }
    static T *find(int32_t handle) {
        std::lock_guard<std::mutex> lock(state().mutex);
        auto it = state().owners.find(handle);
        return it == state().owners.end() ? nullptr : it->second;
    }
    // The owner whose instance `record` is, found without reading the record.
    template <class Pred> static T *findIf(Pred pred) {
        std::lock_guard<std::mutex> lock(state().mutex);
        for (const auto &[handle, owner] : state().owners) {
            if (pred(*owner)) {
                return owner;
            }
        }
        return nullptr;
    }
    static void remove(int32_t handle) {
        std::lock_guard<std::mutex> lock(state().mutex);
        state().owners.erase(handle);
    }

  private:
    struct State {
        std::mutex mutex;
        std::unordered_map<int32_t, T *> owners;
    };
    static State &state() {
        static State s;
        return s;
    }
};

// The host side of the instance whose record is `record`, found by the record's address among
// the instances handed over; only a record not yet handed over (a call the module makes during
// makeModule) is read for its host handle. Null for a record of no instance of ours.
template <class T, class Record> T *ownerOfRecord(const void *record) {
    T *self = HandleRegistry<T>::findIf([&](const T &t) { return t.record() != nullptr && t.record() == record; });
    if (self == nullptr && record != nullptr) {
        T *owner = HandleRegistry<T>::find(static_cast<const Record *>(record)->host_handle);
        self = owner != nullptr && owner->record() == nullptr ? owner : nullptr;
    }
    return self;
}

} // namespace modhost

#endif
