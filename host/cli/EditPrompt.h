// The prompt of builds that have libedit (see makePrompt in Prompt.h).
#ifndef MODHOST_EDITPROMPT_H
#define MODHOST_EDITPROMPT_H

#include "cli/Prompt.h"

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace modhost {

// Line editing, history in ~/.modhost_history and Tab completion of commands and `pin_names`.
std::unique_ptr<LineSource> makeEditPrompt(std::vector<std::string> pin_names, std::ostream &out);

} // namespace modhost

#endif
