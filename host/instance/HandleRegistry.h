// HandleRegistry: the host's per-instance state, by the host_handle that the host gave makeModule.
// A callback is never matched by reading the record it names: the host knows which call it is in
// (CallScope) and compares addresses only.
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
    // The first owner for which `pred` holds.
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

} // namespace modhost

#endif
