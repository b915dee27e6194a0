// Small audio-side modules for the framework's tests: pin descriptions set by the test, and every
// virtual operation that the base calls written to a log that outlives the instance (DM_CLOSE
// destroys it).
#ifndef TESTS_SUPPORT_TEST_MODULES_H
#define TESTS_SUPPORT_TEST_MODULES_H

#include "SEModule_base.h"
#include "instance/AudioInstance.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace testing_support {

using Log = std::vector<std::string>;

// The defaults give an input pin without a variable behind it. `name` is kept as a pointer, so the
// caller's text must outlive the description.
inline SEPinProperties description(int32_t datatype, int32_t flags = 0, int32_t direction = DR_IN,
                                   void *value_address = nullptr, const char *name = "pin") {
    SEPinProperties p{};
    p.datatype = datatype;
    p.flags = flags;
    p.direction = direction;
    p.value_address = value_address;
    p.name = name;
    return p;
}

// Answers the base's pin queries from a list given at construction and logs what the base calls.
// The log is shared, so a test can still read the "destructor" entry once the instance is gone.
class TestModule : public SEModule_base {
  public:
    TestModule(SEHostCallback callback, int32_t handle, std::vector<SEPinProperties> descriptions,
               std::shared_ptr<Log> log)
        : SEModule_base(callback, handle), m_descriptions(std::move(descriptions)), m_log(std::move(log)) {}
    ~TestModule() override { m_log->push_back("destructor"); }

    // A status of 2 on pin 1 is logged as "status pin=1 2".
    void OnPinStatusChanged(SEPin *pin) override {
        m_log->push_back("status pin=" + std::to_string(pin->GetIndex()) + " " + std::to_string(pin->GetStatus()));
    }
    // Only logs: the base's own Close is not called from here.
    void Close() override { m_log->push_back("close"); }
    bool GetPinProperties(int32_t index, SEPinProperties *p) override {
        // Noted before the range check, so refused indices show up too and a test sees how far the
        // base asked.
        queried.push_back(index);
        if (index < 0 || static_cast<size_t>(index) >= m_descriptions.size()) {
            return false;
        }
        const SEPinProperties &d = m_descriptions[static_cast<size_t>(index)];
        // Copies five fields one by one; whatever else the caller's record holds stays as it was.
        p->value_address = d.value_address;
        p->direction = d.direction;
        p->datatype = d.datatype;
        p->name = d.name;
        p->flags = d.flags;
        return true;
    }
    void OnHostCode8() override { m_log->push_back("code8"); }
    void OnHostCode8Index(int32_t index) override { m_log->push_back("code8index " + std::to_string(index)); }
    void OnEventType2(uint32_t time_stamp, int32_t value, int16_t short_value) override {
        m_log->push_back("event2 " + std::to_string(time_stamp) + " " + std::to_string(value) + " " +
                         std::to_string(short_value));
    }
    void OnHostCode12(int32_t value, int32_t index, void *ptr) override {
        m_log->push_back("code12 " + std::to_string(value) + " " + std::to_string(index) +
                         (ptr != nullptr ? " ptr" : " null"));
    }

    void ProcessA(int32_t, int32_t frames) { m_log->push_back("A " + std::to_string(frames)); }
    void ProcessB(int32_t, int32_t frames) { m_log->push_back("B " + std::to_string(frames)); }
    void Tick() { m_log->push_back("tick"); }
    // Schedules Ping five samples on, from inside an event.
    void TickAndSchedulePing() {
        m_log->push_back("tick+");
        // Run at sample clock 100, this makes Ping due at 105. Ping is virtual, so the call
        // through the member pointer reaches an override in a derived class.
        ScheduleFunction(SampleClock() + 5, ScheduledMember<&TestModule::Ping>());
    }
    virtual void Ping() { m_log->push_back("base ping"); }

    // The protected state, for checks.
    SEPin *pins() const { return m_pins; }
    using SEModule_base::ProcessNothing;

    std::vector<int32_t> queried;

  protected:
    std::vector<SEPinProperties> m_descriptions;
    std::shared_ptr<Log> m_log;
};

// Tells a test whether a scheduled member function is dispatched virtually: "derived ping" in the
// log, not "base ping".
class DerivedTestModule : public TestModule {
  public:
    using TestModule::TestModule;
    void Ping() override { m_log->push_back("derived ping"); }
};

// A host for one audio-side test instance.
class AudioFixture : public ::testing::Test {
  protected:
    // T needs TestModule's constructor parameters. The returned pointer is for looking at the
    // instance, not for deleting it: closing destroys it, and after that only `log` may be read.
    template <class T = TestModule> T *make(std::vector<SEPinProperties> descriptions = {}) {
        auto *m = new T(modhost::AudioInstance::callback(), host.handle(), std::move(descriptions), log);
        host.attach(m->GetRecord());
        return m;
    }

    std::shared_ptr<Log> log = std::make_shared<Log>();
    // Declared before `host`, which is built with it; members are destroyed in reverse order, so
    // the trace outlives the host.
    modhost::CallTrace trace{modhost::CallTrace::Retention::KeepAll};
    modhost::AudioInstance host{trace};
};

} // namespace testing_support

#endif
