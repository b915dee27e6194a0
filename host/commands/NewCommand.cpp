#include "commands/NewCommand.h"

#include "commands/ExitStatus.h"
#include "commands/ModuleTemplate.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <system_error>

namespace modhost {

namespace {

namespace fs = std::filesystem;

// The name becomes the library's file name, its CMake target and a prefix of header guards.
bool isIdentifier(const std::string &name) {
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) {
        return false;
    }
    for (const char c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') {
            return false;
        }
    }
    return true;
}

std::string filled(const char *text, const std::string &name) {
    static const std::string kPlaceholder = "@NAME@";
    std::string result = text;
    for (std::size_t at = result.find(kPlaceholder); at != std::string::npos;
         at = result.find(kPlaceholder, at + name.size())) {
        result.replace(at, kPlaceholder.size(), name);
    }
    return result;
}

} // namespace

int newModule(const std::string &name, const std::string &dir, std::ostream &out, std::ostream &err) {
    if (!isIdentifier(name)) {
        err << "modhost new: the name '" << name
            << "' cannot name a module: use letters, digits and _, not starting with a digit (it names the "
               "library, its CMake target and its header guards)\n";
        return kExitUsage;
    }
    const fs::path root(dir);
    std::error_code ec;
    const fs::file_status status = fs::status(root, ec);
    if (fs::exists(status)) {
        if (!fs::is_directory(status)) {
            err << "modhost new: " << dir << " is a file, not a folder; name a new or empty folder\n";
            return kExitUsage;
        }
        if (!fs::is_empty(root, ec) || ec) {
            err << "modhost new: " << dir
                << " holds files already; name a new or empty folder (modhost new never overwrites a file)\n";
            return kExitUsage;
        }
    }
    for (std::size_t i = 0; i < kModuleTemplateCount; ++i) {
        const fs::path file = root / fs::path(kModuleTemplate[i].path);
        fs::create_directories(file.parent_path(), ec);
        if (ec) {
            err << "modhost new: cannot make the folder " << file.parent_path().string() << ": " << ec.message()
                << '\n';
            return kExitOutput;
        }
        if (fs::exists(file, ec)) {
            err << "modhost new: " << file.string() << " appeared while the project was written; left as it is\n";
            return kExitOutput;
        }
        std::ofstream stream(file, std::ios::binary);
        stream << filled(kModuleTemplate[i].text, name);
        stream.close();
        if (!stream) {
            err << "modhost new: cannot write " << file.string() << '\n';
            return kExitOutput;
        }
        out << "  " << kModuleTemplate[i].path << '\n';
    }
    out << "modhost new: the module " << name << " is in " << dir << "; see its README.md to build and validate it\n";
    return kExitOk;
}

} // namespace modhost
