// ModuleLibrary: a module library opened with the platform's own loader (dlopen on Linux,
// LoadLibrary on Windows), its two exports found and called, each call recorded in the trace.
#ifndef MODHOST_MODULELIBRARY_H
#define MODHOST_MODULELIBRARY_H

#include "se_protocol.h"
#include "trace/CallTrace.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace modhost {

// The library could not be loaded, or is no module library. The message names the file and
// carries the loader's own words.
class LoadError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct ModuleInfo {
    int32_t index = 0;
    std::string name, id, about;
    int32_t word_a = 0, word_b = 0, common_word = 0;
};

class ModuleLibrary {
  public:
    // Throws LoadError.
    static std::unique_ptr<ModuleLibrary> open(const std::string &path, CallTrace &trace);
    // The same, answering null and the LoadError's message in `problem` instead of throwing.
    static std::unique_ptr<ModuleLibrary> tryOpen(const std::string &path, CallTrace &trace, std::string &problem);
    ~ModuleLibrary();
    ModuleLibrary(const ModuleLibrary &) = delete;
    ModuleLibrary &operator=(const ModuleLibrary &) = delete;

    const std::string &path() const { return m_path; }
    int32_t getModuleProperties(int32_t index, SEModuleProperties *properties);
    void *makeModule(int32_t index, int32_t kind, SEHostCallback callback, int32_t host_handle);
    // Asks for index 0, 1, ... until the answer is false (at most `limit`).
    std::vector<ModuleInfo> modules(int32_t limit = 256);

  private:
    ModuleLibrary(std::string path, void *handle, SEGetModulePropertiesFunction get, SEMakeModuleFunction make,
                  CallTrace &trace);

    std::string m_path;
    void *m_handle;
    SEGetModulePropertiesFunction m_get;
    SEMakeModuleFunction m_make;
    CallTrace &m_trace;
};

} // namespace modhost

#endif
