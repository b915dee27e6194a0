// TemporaryFile: the file an output is written into before it takes the output's place. It is
// made new, beside the output and under a name no file had before (`OUT.partial-PID-N`), and made
// exclusively: never an existing file, never through a link that someone left under that name, so
// writing it can reach no other file. Two runs writing one output each write a file of their own.
//
// Every temporary file alive is listed where a signal handler can reach it: an interrupted or
// crashed modhost removes them (removeTemporaryFiles) before it ends, so none is left behind.
#ifndef MODHOST_TEMPORARYFILE_H
#define MODHOST_TEMPORARYFILE_H

#include <cstddef>
#include <memory>
#include <string>

namespace modhost {

class TemporaryFile {
  public:
    // Makes the temporary file of `output`, open for reading and writing. Answers null, with the
    // system's reason in `problem`, when the folder takes no new file. (Every `problem` here is
    // the reason alone; the caller names the output.)
    static std::unique_ptr<TemporaryFile> createFor(const std::string &output, std::string &problem);
    // Closes the file and removes it, unless it took the output's place.
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;

    const std::string &path() const { return m_path; }
    // The C runtime's descriptor of the open file (binary on Windows); -1 once closed.
    int descriptor() const { return m_descriptor; }
    // Appends `size` bytes.
    bool write(const void *bytes, std::size_t size, std::string &problem);
    // Closes the file and renames it over the output. On failure the file is removed and the
    // output is as it was.
    bool commit(std::string &problem);
    // Closes and removes the file now.
    void abandon();

  private:
    TemporaryFile(std::string output, std::string path, int descriptor, int slot);
    bool close(std::string &problem);

    std::string m_output;
    std::string m_path;
    int m_descriptor;
    int m_slot; // where the signal handlers find it
};

// Why `output` could not be written, told before anything is: empty when its folder takes a new
// file (one is made there and removed), else the reason ("it is a folder", the system's). A device
// or a pipe is written in place and shows only when written.
std::string outputProblem(const std::string &output);

// Removes every temporary file alive. Only what a signal handler may call; the files' owners find
// them gone. The interruption and crash handlers call it before they end the process.
void removeTemporaryFiles();

} // namespace modhost

#endif
