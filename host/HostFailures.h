// HostFailures: failures of the host's own (memory ran out) met while answering a module's call.
// They cannot be thrown back through the module, so they are kept here, and the session that
// sees any ends with its own status once the module's call has returned.
#ifndef MODHOST_HOSTFAILURES_H
#define MODHOST_HOSTFAILURES_H

#include <string>
#include <vector>

namespace modhost {

// Never throws: when even the message cannot be kept, a fixed one stands for it.
void noteHostFailure(const std::string &message) noexcept;
std::vector<std::string> hostFailures();
void clearHostFailures();

} // namespace modhost

#endif
