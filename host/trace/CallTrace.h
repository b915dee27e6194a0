// CallTrace: every call that crosses the boundary between the host and a module, in the order the
// calls were made, in both directions.
//
// A call is recorded when it starts (so a callback made during a dispatcher call comes after it)
// and completed with its answer when it returns. Listeners hear of a whole top-level call once it
// and everything nested in it has returned. A streaming trace (the default) then forgets those
// records, so a session of any length holds only the calls still in progress; a trace that keeps
// everything is for tests that look back at what happened.
#ifndef MODHOST_CALLTRACE_H
#define MODHOST_CALLTRACE_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace modhost {

enum class Side { Library, Audio, Gui };
enum class CallKind {
    Export,   // host -> library: getModuleProperties, makeModule
    Dispatch, // host -> instance: the record's dispatcher
    Process,  // host -> audio instance: the process entry
    Event,    // host -> audio instance: the event entry
    Callback  // instance -> host: the host callback
};

struct CallRecord {
    Side side = Side::Library;
    CallKind kind = CallKind::Callback;
    std::string instance; // which instance: "audio", "gui", or the library
    std::string function; // for exports: the function's name
    int32_t opcode = 0;
    int32_t index = 0;
    int32_t value = 0;
    uintptr_t pointer = 0;
    float option = 0.0f;
    uintptr_t record = 0; // the record the call went through (or came with)
    intptr_t result = 0;
    bool returned = false;
    int depth = 0;                   // 0 for a call the host made on its own
    std::string pin;                 // the pin's name, where the opcode names a pin the host knows
    std::optional<std::string> text; // the start of a text the call carried (set) or answered (get)
    std::size_t text_dropped = 0;    // bytes of that text past the ones kept in `text`
    std::string note;                // what the host did beyond its answer, e.g. the value it wrote
    intptr_t word = 0;               // an event's ptr_value: a pin index, a scheduled function's word
};

// A call between `instance` and its host through `record`, not yet made.
CallRecord makeCall(Side side, CallKind kind, const std::string &instance, const void *record, int32_t opcode,
                    int32_t index, int32_t value, const void *pointer, float option);

// How many bytes of a text a record keeps: enough to show and compare, never a second copy of a
// large pin value.
constexpr std::size_t kTextKept = 1024;

// The whole length of the text a record carries.
inline std::size_t textLength(const CallRecord &record) {
    return record.text ? record.text->size() + record.text_dropped : 0;
}

// Told of every call the host makes on its own (depth 0, not a callback) as it starts, and once
// it has returned, by every trace of the process: a watchdog of calls that do not return. It
// must be quick and must not throw.
class CallWatch {
  public:
    virtual ~CallWatch() = default;
    virtual void started(const CallRecord &record) = 0;
    virtual void returned() = 0;
};
// The one watch of the process, or null for none; the caller keeps it alive while it is set.
void setCallWatch(CallWatch *watch);
// Whether a watch is set: then every call is recorded, so that the watch hears of it.
bool callWatchSet();

class CallTrace {
  public:
    using Listener = std::function<void(const std::vector<CallRecord> &records, std::size_t first)>;
    enum class Retention {
        Stream, // records are dropped once the listener has heard of them
        KeepAll // every record stays until clear()
    };
    explicit CallTrace(Retention retention = Retention::Stream) : m_retention(retention) {}

    // Starts a call; answers its position, for finish().
    std::size_t begin(CallRecord record);
    // Completes the call at `position` with its answer.
    void finish(std::size_t position, intptr_t result);
    // Adds text to a call that has begun (a text answered by the host is known only at the end);
    // only its first kTextKept bytes are kept.
    void setText(std::size_t position, const char *bytes, std::size_t length);
    void setText(std::size_t position, const std::string &text) { setText(position, text.data(), text.size()); }
    void setNote(std::size_t position, std::string note);

    // Kept records; for a streaming trace only the calls not yet reported.
    const std::vector<CallRecord> &records() const { return m_records; }
    // Calls begun since the trace was made, reported or not.
    std::size_t count() const { return m_count; }
    void clear();
    void reserve(std::size_t calls) { m_records.reserve(calls); }
    // Called with all records and the first new one, each time a top-level call has returned.
    void setListener(Listener listener) { m_listener = std::move(listener); }
    // Whether the record of a call made now reaches anyone: a trace that keeps its records always
    // wants them; a streaming one unless its listener has said it takes none for now (a trace
    // output that shows nothing and writes nowhere), and never while a call watch is set (the
    // watch hears of a call through its record). A call whose record is not wanted is counted with
    // skip() instead of being recorded, and costs its caller nothing more.
    bool wanted() const { return m_wanted || m_retention == Retention::KeepAll || callWatchSet(); }
    void setWanted(bool wanted) { m_wanted = wanted; }
    void skip() { ++m_count; }

  private:
    Retention m_retention;
    std::vector<CallRecord> m_records;
    std::size_t m_count = 0;
    int m_depth = 0;
    std::size_t m_unreported = 0;
    bool m_wanted = true;
    Listener m_listener;
};

// Runs `call` between begin and finish, so nested calls land inside it.
// A call that throws is still finished (answer 0) before the exception goes on.
template <class Call> intptr_t traced(CallTrace &trace, CallRecord record, Call &&call) {
    const std::size_t position = trace.begin(std::move(record));
    intptr_t result = 0;
    try {
        result = call();
    } catch (...) {
        trace.finish(position, 0);
        throw;
    }
    trace.finish(position, result);
    return result;
}

} // namespace modhost

#endif
