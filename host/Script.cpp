#include "Script.h"

#include "TraceFormat.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <ostream>
#include <sstream>
#include <vector>

namespace modhost {

namespace {

// A failure the script's author can act on; carries no position (the caller adds it).
struct ScriptProblem {
    std::string message;
};

const char *kHelp = "commands (one a line, # starts a comment; PIN is a name or an index):\n"
                    "  set PIN VALUE     a number for a float or integer pin, \"text\" for a text pin\n"
                    "  pulse PIN         set it to 1, then to 0\n"
                    "  show [PIN]        the values the host holds\n"
                    "  expect PIN VALUE  fail the session unless the pin holds VALUE\n"
                    "  process N         run N blocks of the audio side\n"
                    "  trace on|off      show every call crossing the boundary\n"
                    "  help, quit\n";

// Splits a line into words; a word that starts with a quote runs to its closing quote.
std::vector<std::string> words(const std::string &line) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) {
            ++i;
        }
        if (i >= line.size() || line[i] == '#') {
            break;
        }
        std::size_t start = i;
        if (line[i] == '"') {
            ++i;
            while (i < line.size() && line[i] != '"') {
                i += line[i] == '\\' && i + 1 < line.size() ? 2 : 1;
            }
            if (i >= line.size()) {
                throw ScriptProblem{"unterminated text: " + line.substr(start)};
            }
            ++i;
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
                ++i;
            }
        }
        out.push_back(line.substr(start, i - start));
    }
    return out;
}

bool parseFloat(const std::string &word, float &value) {
    if (word.empty()) {
        return false;
    }
    errno = 0;
    char *end = nullptr;
    const float v = std::strtof(word.c_str(), &end);
    if (end != word.c_str() + word.size() || (errno == ERANGE && std::isinf(v))) {
        return false;
    }
    value = v;
    return true;
}

bool parseInt(const std::string &word, int32_t &value) {
    if (word.empty()) {
        return false;
    }
    errno = 0;
    char *end = nullptr;
    const long long v = std::strtoll(word.c_str(), &end, 0);
    if (end != word.c_str() + word.size() || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) {
        return false;
    }
    value = static_cast<int32_t>(v);
    return true;
}

bool sameNameIgnoringCase(const std::string &a, const std::string &b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t k = 0; k < a.size(); ++k) {
        if (std::tolower(static_cast<unsigned char>(a[k])) != std::tolower(static_cast<unsigned char>(b[k]))) {
            return false;
        }
    }
    return true;
}

bool isIntegerType(int32_t type) { return type == DT_INT32 || type == DT_INT16 || type == DT_INT8; }

} // namespace

bool parseQuoted(const std::string &literal, std::string &text, std::string &problem) {
    if (literal.size() < 2 || literal.front() != '"' || literal.back() != '"') {
        problem = "a text pin takes a quoted text, such as \"hello\"";
        return false;
    }
    text.clear();
    for (std::size_t i = 1; i + 1 < literal.size(); ++i) {
        char c = literal[i];
        if (c != '\\') {
            text.push_back(c);
            continue;
        }
        if (i + 2 >= literal.size()) {
            problem = "a lone backslash ends the text";
            return false;
        }
        c = literal[++i];
        switch (c) {
        case 'n': text.push_back('\n'); break;
        case 't': text.push_back('\t'); break;
        case 'r': text.push_back('\r'); break;
        case '0': text.push_back('\0'); break;
        case '\\': text.push_back('\\'); break;
        case '"': text.push_back('"'); break;
        case 'x': {
            auto hexdigit = [](char h) { return std::isxdigit(static_cast<unsigned char>(h)) != 0; };
            if (i + 2 >= literal.size() - 1 || !hexdigit(literal[i + 1]) || !hexdigit(literal[i + 2])) {
                problem = "\\x takes two hex digits";
                return false;
            }
            text.push_back(static_cast<char>(std::strtol(literal.substr(i + 1, 2).c_str(), nullptr, 16)));
            i += 2;
            break;
        }
        default: problem = std::string("unknown escape \\") + c; return false;
        }
    }
    return true;
}

Script::Script(Session &session, std::ostream &out, std::ostream &err, std::function<void(bool)> set_trace)
    : m_session(session), m_out(out), m_err(err), m_set_trace(std::move(set_trace)) {}

int32_t Script::pinArgument(const std::string &word) {
    GuiInstance &gui = m_session.gui();
    int32_t index = gui.findPin(word);
    if (index < 0) {
        for (const PinDescription &p : m_session.pins()) {
            if (sameNameIgnoringCase(p.name, word)) {
                index = p.index;
            }
        }
    }
    if (index < 0 && parseInt(word, index) && gui.pin(index) == nullptr) {
        index = -1;
    }
    if (index < 0 || gui.pin(index) == nullptr) {
        std::string names;
        for (const PinDescription &p : m_session.pins()) {
            names += (names.empty() ? "" : ", ") + p.name;
        }
        throw ScriptProblem{"unknown pin '" + word + "' (pins: " + names + ")"};
    }
    return index;
}

std::string Script::valueText(int32_t pin) const {
    const GuiInstance &gui = m_session.gui();
    const int32_t type = gui.pin(pin)->description.datatype;
    if (type == DT_TEXT) {
        return quoteText(gui.text(pin), 200);
    }
    if (type == DT_FLOAT) {
        return floatText(gui.floatValue(pin));
    }
    return std::to_string(gui.intValue(pin));
}

void Script::show(int32_t pin) {
    const HostPin *p = m_session.gui().pin(pin);
    m_out << p->description.name << " = " << valueText(pin) << '\n';
}

Script::Result Script::runLine(const std::string &line, const std::string &where) {
    try {
        const std::vector<std::string> w = words(line);
        if (w.empty()) {
            return Result::Ok;
        }
        const std::string &command = w[0];
        auto need = [&](std::size_t n, const char *usage) {
            if (w.size() != n) {
                throw ScriptProblem{std::string("usage: ") + usage};
            }
        };
        GuiInstance &gui = m_session.gui();

        if (command == "set" || command == "expect") {
            need(3, command == "set" ? "set PIN VALUE" : "expect PIN VALUE");
            const int32_t pin = pinArgument(w[1]);
            const PinDescription &d = gui.pin(pin)->description;
            const std::string &word = w[2];
            std::string text, problem;
            float f = 0.0f;
            int32_t i = 0;
            if (d.datatype == DT_TEXT) {
                if (!parseQuoted(word, text, problem)) {
                    throw ScriptProblem{"bad value for " + d.name + ": " + problem};
                }
            } else if (d.datatype == DT_FLOAT) {
                if (!parseFloat(word, f)) {
                    throw ScriptProblem{"bad value for " + d.name + ": '" + word + "' is not a number"};
                }
            } else if (isIntegerType(d.datatype)) {
                if (!parseInt(word, i)) {
                    throw ScriptProblem{"bad value for " + d.name + ": '" + word + "' is not a 32-bit integer"};
                }
            } else {
                throw ScriptProblem{"pin " + d.name + " holds a " + datatypeName(d.datatype) +
                                    " value, which the host cannot set"};
            }
            if (command == "set") {
                if (d.datatype == DT_TEXT) {
                    gui.setText(pin, text);
                } else if (d.datatype == DT_FLOAT) {
                    gui.setFloat(pin, f);
                } else {
                    gui.setInt(pin, i);
                }
                return Result::Ok;
            }
            bool held;
            std::string expected;
            if (d.datatype == DT_TEXT) {
                held = gui.text(pin) == text;
                expected = quoteText(text, 200);
            } else if (d.datatype == DT_FLOAT) {
                const float actual = gui.floatValue(pin);
                held = actual == f || (std::isnan(actual) && std::isnan(f));
                expected = floatText(f);
            } else {
                held = gui.intValue(pin) == i;
                expected = std::to_string(i);
            }
            if (!held) {
                m_err << where << ": expect failed: " << d.name << ": expected " << expected << ", actual "
                      << valueText(pin) << '\n';
                return Result::ExpectFailed;
            }
            return Result::Ok;
        }
        if (command == "pulse") {
            need(2, "pulse PIN");
            const int32_t pin = pinArgument(w[1]);
            const int32_t type = gui.pin(pin)->description.datatype;
            if (type == DT_FLOAT) {
                gui.setFloat(pin, 1.0f);
                gui.setFloat(pin, 0.0f);
            } else if (isIntegerType(type)) {
                gui.setInt(pin, 1);
                gui.setInt(pin, 0);
            } else {
                throw ScriptProblem{"pulse needs a float or integer pin; " + gui.pin(pin)->description.name + " is " +
                                    datatypeName(type)};
            }
            return Result::Ok;
        }
        if (command == "show") {
            if (w.size() > 2) {
                throw ScriptProblem{"usage: show [PIN]"};
            }
            if (w.size() == 2) {
                show(pinArgument(w[1]));
            } else {
                for (const PinDescription &p : m_session.pins()) {
                    show(p.index);
                }
            }
            return Result::Ok;
        }
        if (command == "process") {
            need(2, "process N");
            int32_t n = 0;
            if (!parseInt(w[1], n) || n < 0) {
                throw ScriptProblem{"process takes a block count of 0 or more, not '" + w[1] + "'"};
            }
            for (int32_t k = 0; k < n; ++k) {
                m_session.audio().processBlock();
            }
            return Result::Ok;
        }
        if (command == "trace") {
            need(2, "trace on|off");
            if (w[1] != "on" && w[1] != "off") {
                throw ScriptProblem{"usage: trace on|off"};
            }
            m_set_trace(w[1] == "on");
            return Result::Ok;
        }
        if (command == "help") {
            m_out << kHelp;
            return Result::Ok;
        }
        if (command == "quit" || command == "exit") {
            return Result::Quit;
        }
        throw ScriptProblem{"unknown command '" + command + "' (try: help)"};
    } catch (const ScriptProblem &p) {
        m_err << where << ": error: " << p.message << '\n';
        return Result::Error;
    }
}

int Script::run(std::istream &in, const std::string &name, bool interactive) {
    int status = 0;
    std::string line;
    int number = 0;
    if (interactive) {
        m_out << "modhost: module " << m_session.module().name << " is running; type help for commands\n";
    }
    while (true) {
        if (interactive) {
            m_out << "modhost> " << std::flush;
        }
        if (!std::getline(in, line)) {
            break;
        }
        ++number;
        const Result r = runLine(line, name + ":" + std::to_string(number));
        if (r == Result::Quit) {
            break;
        }
        if (r == Result::ExpectFailed && status == 0) {
            status = 1;
        }
        if (r == Result::Error && !interactive) {
            return 2;
        }
    }
    if (interactive) {
        m_out << '\n';
    }
    return status;
}

} // namespace modhost
