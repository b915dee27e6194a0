// StubHost: a host callback whose answers a test writes itself, for host behaviour that the host
// library does not show (negative answers, texts without a zero unit, counts that lie).
#ifndef TESTS_SUPPORT_STUB_HOST_H
#define TESTS_SUPPORT_STUB_HOST_H

#include "se_protocol.h"

#include <functional>
#include <vector>

namespace testing_support {

struct StubCall {
    void *record;
    int32_t opcode;
    int32_t index;
    int32_t value;
    void *pointer;
    float option;
};

class StubHost {
  public:
    using Answer = std::function<intptr_t(const StubCall &)>;
    StubHost() { s_current = this; }
    ~StubHost() { s_current = nullptr; }
    StubHost(const StubHost &) = delete;
    StubHost &operator=(const StubHost &) = delete;

    static SEHostCallback callback() { return &StubHost::Callback; }
    void answerWith(Answer answer) { m_answer = std::move(answer); }
    const std::vector<StubCall> &calls() const { return m_calls; }
    void clear() { m_calls.clear(); }
    // Room for n calls, so that recording them allocates nothing.
    void reserve(std::size_t n) { m_calls.reserve(n); }

  private:
    static intptr_t SE_CALL Callback(void *record, int32_t opcode, int32_t index, int32_t value, void *pointer,
                                     float option) noexcept {
        StubHost *self = s_current;
        const StubCall call{record, opcode, index, value, pointer, option};
        self->m_calls.push_back(call);
        return self->m_answer ? self->m_answer(call) : 0;
    }

    static inline StubHost *s_current = nullptr;
    std::vector<StubCall> m_calls;
    Answer m_answer;
};

} // namespace testing_support

#endif
