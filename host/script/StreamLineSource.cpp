#include "script/StreamLineSource.h"

#include "platform/Paths.h"
#include "platform/TextEscaping.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace modhost {

namespace {

constexpr std::size_t kChunk = 64 * 1024;

std::string sizeText(std::size_t bytes) {
    const std::string exact = std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    const std::size_t mib = std::size_t{1} << 20;
    if (bytes >= mib && bytes % mib == 0) {
        const bool gib = bytes % (mib << 10) == 0;
        return std::to_string(gib ? bytes / (mib << 10) : bytes / mib) + (gib ? " GiB (" : " MiB (") + exact + ")";
    }
    return exact;
}

long readDescriptor(int descriptor, char *buffer, std::size_t capacity) {
    while (true) {
#if defined(_WIN32)
        const int got = _read(descriptor, buffer, static_cast<unsigned>(capacity));
#else
        const ssize_t got = read(descriptor, buffer, capacity);
#endif
        if (got >= 0 || errno != EINTR) {
            return static_cast<long>(got);
        }
    }
}

bool isDirectory(const std::string &path) {
#if defined(_WIN32)
    struct _stat st;
    return _wstat(widePath(path).c_str(), &st) == 0 && (st.st_mode & S_IFMT) == S_IFDIR;
#else
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
#endif
}

// Files, pipes and character devices (a terminal, /dev/null) give lines; anything else does not.
bool readsAsLines(int descriptor) {
#if defined(_WIN32)
    struct _stat st;
    if (_fstat(descriptor, &st) != 0) {
        return false;
    }
#else
    struct stat st;
    if (fstat(descriptor, &st) != 0) {
        return false;
    }
#endif
    const auto type = st.st_mode & S_IFMT;
    return type == S_IFREG || type == S_IFIFO || type == S_IFCHR;
}

} // namespace

StreamLineSource::StreamLineSource(std::istream &in, std::size_t limit) : m_in(&in), m_limit(limit), m_buffer(kChunk) {}

StreamLineSource::StreamLineSource(int descriptor, bool owns_descriptor, std::size_t limit)
    : m_descriptor(descriptor), m_owns_descriptor(owns_descriptor), m_limit(limit), m_buffer(kChunk) {}

StreamLineSource::~StreamLineSource() {
    if (m_owns_descriptor && m_descriptor >= 0) {
#if defined(_WIN32)
        _close(m_descriptor);
#else
        close(m_descriptor);
#endif
    }
}

long StreamLineSource::refill() {
    m_begin = m_end = 0;
    char *buffer = m_buffer.data();
    if (m_in == nullptr) {
        const long got = readDescriptor(m_descriptor, buffer, m_buffer.size());
        if (got < 0) {
            m_problem = std::string("cannot read on: ") + std::strerror(errno);
            return -1;
        }
        m_end = static_cast<std::size_t>(got);
        return got;
    }
    // What the stream's buffer holds comes at once; past it, one byte is waited for and the rest of
    // what arrived with it taken too. sgetn of a whole chunk would wait for the chunk to fill.
    std::streambuf *in = m_in->rdbuf();
    if (in == nullptr) {
        return 0;
    }
    std::streamsize waiting = in->in_avail();
    if (waiting <= 0) {
        const int c = in->sbumpc();
        if (c == std::char_traits<char>::eof()) {
            return 0;
        }
        buffer[m_end++] = static_cast<char>(c);
        waiting = in->in_avail();
    }
    if (waiting > 0) {
        const auto room = static_cast<std::streamsize>(m_buffer.size() - m_end);
        m_end += static_cast<std::size_t>(in->sgetn(buffer + m_end, std::min(waiting, room)));
    }
    return static_cast<long>(m_end);
}

LineSource::Status StreamLineSource::fail(std::string &line, std::string problem) {
    std::string().swap(line);
    m_pieces.clear();
    m_pieces.shrink_to_fit();
    m_problem = std::move(problem);
    m_failed = true;
    return Status::Error;
}

LineSource::Status StreamLineSource::gather(std::string &line, std::size_t &length, bool &terminated) {
    bool started = false;
    while (true) {
        if (m_begin == m_end) {
            const long got = refill();
            if (got < 0) {
                return fail(line, m_problem);
            }
            if (got == 0) {
                m_ended = true;
                return started ? Status::Line : Status::End; // a last line without its '\n'
            }
        }
        const char *begin = m_buffer.data() + m_begin;
        const std::size_t available = m_end - m_begin;
        const auto *newline = static_cast<const char *>(std::memchr(begin, '\n', available));
        const std::size_t take = newline != nullptr ? static_cast<std::size_t>(newline - begin) : available;
        // One byte more than the limit may be a '\r' before the '\n'.
        if (take > m_limit + 1 - length) {
            return fail(line, "the line is longer than " + sizeText(m_limit) + ", the longest line modhost reads");
        }
        started = true;
        length += take;
        m_begin += take;
        if (newline == nullptr) {
            m_pieces.emplace_back(begin, take);
            continue;
        }
        ++m_begin;
        terminated = true;
        if (m_pieces.empty()) {
            line.append(begin, take);
        } else {
            m_pieces.emplace_back(begin, take);
        }
        return Status::Line;
    }
}

LineSource::Status StreamLineSource::next(std::string &line) {
    line.clear();
    if (m_failed) {
        return Status::Error;
    }
    if (m_ended) {
        return Status::End;
    }
    // A line longer than the buffer gathers in pieces and is put together once, at its exact
    // length: a string grown step by step would double its capacity each time, holding up to three
    // times the line while it grows and twice the line after.
    std::size_t length = 0;
    bool terminated = false;
    try {
        const Status gathered = gather(line, length, terminated);
        if (gathered != Status::Line) {
            return gathered;
        }
        if (!m_pieces.empty()) {
            line.reserve(length);
            for (const std::string &piece : m_pieces) {
                line += piece;
            }
            m_pieces.clear();
        }
    } catch (const std::bad_alloc &) {
        return fail(line, "a line of more than " + sizeText(length) + " does not fit in memory");
    }
    if (terminated && !line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    if (line.size() > m_limit) {
        return fail(line, "the line is longer than " + sizeText(m_limit) + ", the longest line modhost reads");
    }
    if (m_first) {
        m_first = false;
        if (line.compare(0, 3, "\xEF\xBB\xBF") == 0) {
            line.erase(0, 3);
        }
    }
    return Status::Line;
}

std::unique_ptr<StreamLineSource> openScript(const std::string &path_or_dash, std::istream &standard_input,
                                             std::string &problem) {
    if (path_or_dash == "-") {
        if (&standard_input != &std::cin) {
            return std::make_unique<StreamLineSource>(standard_input);
        }
        // Straight from the descriptor: std::cin would hand over one byte at a time, and on Windows
        // in text mode (CR LF folded, 0x1A taken for the end).
#if defined(_WIN32)
        const int descriptor = _fileno(stdin);
        _setmode(descriptor, _O_BINARY);
#else
        const int descriptor = STDIN_FILENO;
#endif
        return std::make_unique<StreamLineSource>(descriptor, false);
    }
    const std::string cannot = "cannot read script " + excerpt(path_or_dash, 200) + ": ";
    if (isDirectory(path_or_dash)) {
        problem = cannot + "it is a directory";
        return nullptr;
    }
    const int descriptor = openForReading(path_or_dash);
    if (descriptor < 0) {
        problem = cannot + std::strerror(errno);
        return nullptr;
    }
    auto source = std::make_unique<StreamLineSource>(descriptor, true);
    if (!readsAsLines(descriptor)) {
        problem = cannot + "it is neither a file nor a pipe nor a device";
        return nullptr;
    }
    return source;
}

} // namespace modhost
