// GuiInstance: the host's side of one user-interface-side instance, and the pin values it holds.
//
// Pin values live here, as in the host application: a text and a 4-byte value per pin. The
// instance reads and writes them with the GAM_ codes; a person or a test changes them with
// setText/setFloat/setInt. After a value changes the instance is told with GDM_PIN_VALUE_CHANGED
// for that pin, once the call that changed it has returned: a change the instance makes during one
// of its own calls is told after that call, never by re-entering it.
#ifndef MODHOST_GUIINSTANCE_H
#define MODHOST_GUIINSTANCE_H

#include "instance/AudioInstance.h"
#include "se_protocol.h"
#include "trace/CallTrace.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace modhost {

struct HostPin {
    PinDescription description;
    std::string text;  // for DT_TEXT pins; may hold zero bytes, only those before one travel
    uint32_t bits = 0; // the 4-byte value: a float's or an integer's bit pattern
};

class GuiInstance final : public CallTarget {
  public:
    explicit GuiInstance(CallTrace &trace, std::string name = "gui");
    ~GuiInstance();
    GuiInstance(const GuiInstance &) = delete;
    GuiInstance &operator=(const GuiInstance &) = delete;

    static SEHostCallback callback();
    int32_t handle() const { return m_handle; }
    // Asks `library` to make module `module`'s user-interface side for this instance; a callback
    // that comes while makeModule runs is this instance's. Answers makeModule's answer.
    SEGuiRecord *make(ModuleLibrary &library, int32_t module);
    void attach(SEGuiRecord *record);
    SEGuiRecord *record() const { return m_record; }
    bool alive() const { return m_record != nullptr; }
    const std::string &name() const { return m_name; }

    // The pins the host holds for the module, as its audio side describes them.
    void setPins(const std::vector<PinDescription> &pins);
    // The same for an instance made anew: a pin that keeps its index and data type keeps the value
    // the host held, as a host keeps its values when it makes an instance again. Nothing is told.
    void setPinsKeepingValues(const std::vector<PinDescription> &pins);
    std::size_t pinCount() const { return m_pins.size(); }
    const HostPin *pin(int32_t index) const;
    // The pin called `name`, or -1.
    int32_t findPin(const std::string &name) const;

    // Host to module. Pending change notices are delivered when the outermost call returns.
    intptr_t dispatch(int32_t opcode, int32_t index = 0, int32_t value = 0, void *ptr = nullptr, float option = 0.0f);
    void start(int32_t index = 0) { dispatch(GDM_START, index); }
    intptr_t close();

    // Changes a pin's value as the host's user would; the instance is told when it changed.
    // Answers false for a pin the host does not hold. The text is moved into the pin: the host
    // holds each pin value once.
    bool setText(int32_t pin, std::string text);
    bool setFloat(int32_t pin, float value);
    bool setInt(int32_t pin, int32_t value);
    // Called with the pin's index whenever a value the host holds (a text too) changes, whoever
    // changed it: the audio side's engine writes it on to the module's audio side.
    // Sets the 4-byte value the host holds for a pin without telling anyone (the first value of a
    // pin the audio side keeps in a variable of its own).
    void holdBits(int32_t pin, uint32_t bits);
    void setValueListener(std::function<void(int32_t)> listener) { m_value_listener = std::move(listener); }
    std::string text(int32_t pin) const;
    float floatValue(int32_t pin) const;
    int32_t intValue(int32_t pin) const;

    // Rules of the protocol the module broke, as messages, and the short name of each rule
    // ("own-record", "pin-index", ...), in the same order.
    // How GAM_GET_PIN_TEXT is answered: with the pin's text (as the host application does), with
    // nothing (0) as a host without the text would, or with a text that changes between reads.
    enum class TextAnswers { Held, None, Changing };
    void setTextAnswers(TextAnswers answers) { m_text_answers = answers; }

    const std::vector<std::string> &faults() const { return m_faults; }
    const std::vector<std::string> &faultRules() const { return m_fault_rules; }
    // How many change notices one delivery may chain before the host gives up (a module that
    // answers every notice with a new change would otherwise never let the host go on).
    static constexpr int kNoticeLimit = 10000;

    void strayCallback(const char *rule, const std::string &message, const CallbackArgs &call) override;

  private:
    static intptr_t SE_CALL Callback(void *record, int32_t opcode, int32_t index, int32_t value, void *ptr,
                                     float option) noexcept;
    template <class Self> friend intptr_t routeCallback(const CallbackSide &side, const CallbackArgs &call);
    CallRecord callbackRecord(const CallbackArgs &call) const;
    // A callback of this instance's own: its answer, traced.
    intptr_t answerOwned(CallRecord record, const CallbackArgs &call);
    intptr_t answer(std::size_t position, int32_t opcode, int32_t index, int32_t value, void *ptr, float option);
    // GAM_GET_PIN_TEXT: the pin's text (or the other answer of TextAnswers), noted in the trace.
    intptr_t answerText(std::size_t position, const HostPin *p);
    // GAM_GET_PIN_WIDE_TEXT: the count of units with a null `ptr`, else the text copied there.
    intptr_t answerWideText(const HostPin *p, int32_t value, void *ptr) const;
    // Stores bytes the module handed over as a text pin's value, in place where it can.
    void storeText(int32_t pin, const char *bytes, std::size_t length);
    void changed(int32_t pin);
    void fault(const char *rule, std::string message);
    // The rules every callback is held to, whatever its opcode.
    void checkCallback(const void *record, int32_t opcode, int32_t index);
    void deliverNotices();
    bool storeBits(int32_t pin, uint32_t bits);
    CallRecord call(CallKind kind, int32_t opcode, int32_t index, int32_t value, void *ptr, float option) const;
    HostPin *mutablePin(int32_t index);

    CallTrace &m_trace;
    std::string m_name;
    int32_t m_handle;
    SEGuiRecord *m_record = nullptr;
    std::vector<HostPin> m_pins;
    std::deque<int32_t> m_notices;
    int m_depth = 0;
    bool m_delivering = false;
    std::vector<std::string> m_faults;
    std::vector<std::string> m_fault_rules;
    TextAnswers m_text_answers = TextAnswers::Held;
    std::string m_changing_text; // the other answer of TextAnswers::Changing
    bool m_answer_changed = false;
    std::function<void(int32_t)> m_value_listener;
};

} // namespace modhost

#endif
