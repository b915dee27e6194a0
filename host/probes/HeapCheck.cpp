#include "probes/HeapCheck.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace modhost {

bool heapsHoldTogether() {
#if defined(_WIN32)
    HANDLE heaps[256];
    const DWORD count = GetProcessHeaps(256, heaps);
    for (DWORD k = 0; k < count && k < 256; ++k) {
        if (!HeapValidate(heaps[k], 0, nullptr)) {
            return false;
        }
    }
#endif
    return true;
}

} // namespace modhost
