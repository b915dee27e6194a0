/*
 * Creates a new module project by copying the built-in template into a folder with the module's
 * name filled in. The name is checked in two steps, first its characters and then the words
 * reserved by the tools that will use it. The folder is checked next, so usage errors are found
 * before anything is written. After that, files are written one at a time, and the first failure
 * ends the command; what was written by then stays.
 */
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
    // The empty test comes first because name[0] is read next. The casts to unsigned char matter:
    // the character functions are undefined for negative values, which a plain char can hold.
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

// Why an identifier still cannot name a module, or an empty text: CMake keeps some target names
// for itself, the package and the framework's own build define others, Windows opens a device for
// some file names whatever their extension, and every file system limits a name's length.
std::string nameProblem(const std::string &name) {
    constexpr std::size_t kLongest = 64;
    // Comparisons use the lower-case form, since "ALL" and "Con" clash as "all" and "con" do;
    // messages quote the name as typed.
    std::string lower;
    for (const char c : name) {
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    static const char *const kCMake[] = {"all",
                                         "all_build",
                                         "clean",
                                         "edit_cache",
                                         "help",
                                         "install",
                                         "list_install_components",
                                         "package",
                                         "package_source",
                                         "preinstall",
                                         "rebuild_cache",
                                         "run_tests",
                                         "test",
                                         "zero_check",
                                         "continuous",
                                         "experimental",
                                         "nightly"};
    for (const char *reserved : kCMake) {
        if (lower == reserved) {
            return "CMake keeps the target name '" + name + "' for itself";
        }
    }
    for (const char *prefix : {"modhost", "se_sdk2", "se_protocol", "textstash"}) {
        // rfind with position 0 matches only at the start: "ModHostGain" is refused, "my_modhost"
        // passes.
        if (lower.rfind(prefix, 0) == 0) {
            return "the framework's own build and package name their targets " + std::string(prefix) + "...";
        }
    }
    static const char *const kDevices[] = {"con", "prn", "aux", "nul", "conin$", "conout$"};
    bool device = false;
    for (const char *d : kDevices) {
        device = device || lower == d;
    }
    // Covers com1 to com9 and lpt1 to lpt9. The length test lets "com10" and "computer" pass, and
    // the digit range lets "com0" pass.
    if ((lower.size() == 4 && (lower.rfind("com", 0) == 0 || lower.rfind("lpt", 0) == 0) && lower[3] >= '1' &&
         lower[3] <= '9')) {
        device = true;
    }
    if (device) {
        return "Windows opens the device " + name + " for a file of that name, so " + name + ".sem could not be loaded";
    }
    if (name.size() > kLongest) {
        return "it has " + std::to_string(name.size()) +
               " characters, and the files and folders it names must stay short "
               "(at most " +
               std::to_string(kLongest) + ")";
    }
    return {};
}

// Replaces every placeholder in the text. The search goes on behind the inserted name, so that is
// not scanned again: with "Gain" for a placeholder at 0, six characters become four and the next
// search starts at 4.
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

int newModule(const NewOptions &o, std::ostream &out, std::ostream &err) {
    const std::string &name = o.name;
    const std::string &dir = o.dir;
    if (!isIdentifier(name)) {
        err << "modhost new: the name '" << name
            << "' cannot name a module: use letters, digits and _, not starting with a digit (it names the "
               "library, its CMake target and its header guards)\n";
        return kExitUsage;
    }
    // Runs only on names that passed isIdentifier, so the messages can quote the name without
    // escaping it.
    if (const std::string problem = nameProblem(name); !problem.empty()) {
        err << "modhost new: the name '" << name << "' cannot name a module: " << problem << '\n';
        return kExitUsage;
    }
    const fs::path root(dir);
    std::error_code ec;
    // The error_code form does not throw; a folder that does not exist yet is the normal case and
    // skips the checks below.
    const fs::file_status status = fs::status(root, ec);
    if (fs::exists(status)) {
        if (!fs::is_directory(status)) {
            err << "modhost new: " << dir << " is a file, not a folder; name a new or empty folder\n";
            return kExitUsage;
        }
        // is_empty answers false on an error, so a folder that cannot be listed is refused as
        // well.
        if (!fs::is_empty(root, ec) || ec) {
            err << "modhost new: " << dir
                << " holds files already; name a new or empty folder (modhost new never overwrites a file)\n";
            return kExitUsage;
        }
    }
    // Template paths are used as they stand; the placeholder is filled in the texts alone.
    for (std::size_t i = 0; i < kModuleTemplateCount; ++i) {
        const fs::path file = root / fs::path(kModuleTemplate[i].path);
        // A folder that already exists is no error here, so several files can share one.
        fs::create_directories(file.parent_path(), ec);
        if (ec) {
            err << "modhost new: cannot make the folder " << file.parent_path().string() << ": " << ec.message()
                << '\n';
            return kExitOutput;
        }
        // The folder was empty or absent at the check above, but another program may have written
        // to it since. Opening the stream would truncate such a file, hence the test before each
        // one.
        if (fs::exists(file, ec)) {
            err << "modhost new: " << file.string() << " appeared while the project was written; left as it is\n";
            return kExitOutput;
        }
        // Binary mode keeps the template's line ends as they are on Windows too.
        std::ofstream stream(file, std::ios::binary);
        stream << filled(kModuleTemplate[i].text, name);
        // Closing writes out what is still buffered, so a full disk shows in the stream state
        // tested next. The file is named on `out` only after that.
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
