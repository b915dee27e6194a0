// The files of a new module project (templates/module/ of the source tree, built into modhost):
// paths relative to the project's folder, with '/', and texts in which @NAME@ stands for the
// module's name.
#ifndef MODHOST_COMMANDS_MODULETEMPLATE_H
#define MODHOST_COMMANDS_MODULETEMPLATE_H

#include <cstddef>

namespace modhost {

struct TemplateFile {
    const char *path;
    const char *text;
};

extern const TemplateFile kModuleTemplate[];
extern const std::size_t kModuleTemplateCount;

} // namespace modhost

#endif
