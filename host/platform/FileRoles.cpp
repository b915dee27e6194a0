/*
 * Refuses an output that would land on an input or on another output. Each path is turned into a
 * Place, with the identity of the existing file or else that of its folder plus a name, and sameAs
 * compares two of them. Inputs must be added before outputs, because only addOutput compares, and
 * only with what is recorded so far.
 */
#include "platform/FileRoles.h"

#include <cctype>

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace modhost {

namespace {

bool isSeparator(char c) {
#if defined(_WIN32)
    return c == '/' || c == '\\';
#else
    return c == '/';
#endif
}

// The folder part of a path ("." for a bare name) and its last part.
void splitPath(const std::string &path, std::string &folder, std::string &name) {
    // Walks back to just after the last separator, which stays with the folder: "a/b.wav" is cut
    // at 2 into "a/" and "b.wav". A path ending in a separator leaves the name empty.
    std::size_t cut = path.size();
    while (cut > 0 && !isSeparator(path[cut - 1])) {
        --cut;
    }
#if defined(_WIN32)
    if (cut == 0 && path.size() >= 2 && path[1] == ':') {
        cut = 2; // "C:name" lies in drive C's current folder
    }
#endif
    folder = cut == 0 ? std::string(".") : path.substr(0, cut);
    name = path.substr(cut);
}

#if !defined(_WIN32)
// A link whose target does not exist yet names the file writing through it would make: follow
// it, so that the target's own spelling is compared.
std::string followDanglingLinks(std::string path) {
    // The bound ends a circle of links, such as two that name each other.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            return path;
        }
        // One byte more than the link's stated length, so that a read filling the buffer shows the
        // target may be cut short; the path is then kept as it stands.
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        const ssize_t n = readlink(path.c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) {
            return path;
        }
        target.resize(static_cast<std::size_t>(n));
        // A relative target counts from the link's own folder, not the current one: "out/a"
        // pointing to "b" leads to "out/b".
        if (target[0] != '/') {
            std::string folder, name;
            splitPath(path, folder, name);
            target = folder + (isSeparator(folder.back()) ? "" : "/") + target;
        }
        path = target;
    }
    return path;
}
#endif

bool sameName(const std::string &a, const std::string &b) {
#if defined(_WIN32)
    // Windows' file systems ignore the case of names.
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
#else
    return a == b;
#endif
}

} // namespace

bool FileRoles::Place::sameAs(const Place &other) const {
    // An existing file cannot be one still to be made, so identity decides as soon as either side
    // has it. Folder and name serve only when both files are absent.
    if (file || other.file) {
        return file && other.file && *file == *other.file;
    }
    return folder && other.folder && *folder == *other.folder && sameName(name, other.name);
}

FileRoles::Place FileRoles::placeOf(const std::string &path) {
    Place place;
    place.file = identifyFile(path);
    if (place.file) {
        return place;
    }
#if defined(_WIN32)
    const std::string followed = path;
#else
    const std::string followed = followDanglingLinks(path);
#endif
    std::string folder;
    splitPath(followed, folder, place.name);
    if (place.name.empty() || place.name == "." || place.name == "..") {
        return place; // names a folder, which is never the same as a file to be made
    }
    // Stays empty when the folder cannot be identified either; such a place equals no other,
    // whatever its name.
    place.folder = identifyFile(folder);
    return place;
}

void FileRoles::addInput(const std::string &what, const std::string &path) {
    Role role{what, path, Place{identifyFile(path), std::nullopt, {}}};
    if (role.place.file) {
        m_inputs.push_back(std::move(role));
    }
}

void FileRoles::addStandardInput(const std::string &what) {
    Role role{what, "-", Place{identifyStandardInput(), std::nullopt, {}}};
    if (role.place.file) {
        m_inputs.push_back(std::move(role));
    }
}

std::string FileRoles::addOutput(const std::string &what, const std::string &path) {
    if (path == "-") {
        // Standard output gets no Place, so a second claim to it is caught by the remembered
        // description.
        if (!m_standard_output.empty()) {
            return m_standard_output + " and " + what + " cannot both go to standard output";
        }
        m_standard_output = what;
        return {};
    }
    Role role{what, path, placeOf(path)};
    const std::string named = what + " '" + path + "'";
    for (const Role &input : m_inputs) {
        if (role.place.sameAs(input.place)) {
            return named + " is " + input.what + "; modhost never writes its inputs";
        }
    }
    for (const Role &output : m_outputs) {
        if (role.place.sameAs(output.place)) {
            return named + " is also " + output.what + " being written; two outputs cannot share a file";
        }
    }
    // Recorded only after passing both checks, so a refused output is not held against later ones.
    m_outputs.push_back(std::move(role));
    return {};
}

} // namespace modhost
