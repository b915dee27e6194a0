// SEModule_base::Open: the pin count, the scan of descriptions and the fill-up of leftover pins.
#include "test_modules.h"
#include "trace_text.h"

#include <gmock/gmock.h>

using namespace testing_support;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

constexpr int32_t kEmpty = -100; // marks a pin that Open left empty

struct ScanCase {
    const char *name;
    int32_t host_count;
    std::vector<SEPinProperties> descriptions;
    std::vector<int32_t> queried;       // indices asked of GetPinProperties, in order
    std::vector<int32_t> pin_types;     // per pin: its data type, or kEmpty
    std::vector<std::string> callbacks; // the host calls Open made
};

// Only the address matters: it is non-null, so a described pin keeps it and asks the host for no
// buffer. The object is const, so nothing may be written through kVar.
const int32_t kSomeVariable = 0;
void *const kVar = const_cast<int32_t *>(&kSomeVariable);

// The scan asks for index 0, 1, 2 and so on until a description is missing or finds no free pin,
// then asks once more for the index before the one it stopped at; IO_REPEAT_LAST there decides the
// fill-up. In CountEndsTheScan descriptions 0 and 1 take the two pins, index 2 finds none free,
// and index 1 is asked again: 0, 1, 2, 1. Stopping at index 0 makes that last question -1.
std::vector<ScanCase> cases() {
    const auto audio = [](int32_t type, int32_t flags = 0) { return description(type, flags, DR_IN, kVar); };
    // "cb 14" is the one question for the pin count. Each leftover DT_FSAMPLE pin adds a "cb 7"
    // because it has no module variable and asks the host for its buffer.
    return {
        {"NoHostPins", 0, {audio(DT_FLOAT)}, {0, -1}, {}, {"cb 14"}},
        {"NegativeHostCount", -3, {audio(DT_FLOAT)}, {0, -1}, {}, {"cb 14"}},
        {"CountEndsTheScan",
         2,
         {audio(DT_FLOAT), audio(DT_INT32), audio(DT_INT16), audio(DT_INT8), audio(DT_TEXT)},
         {0, 1, 2, 1},
         {DT_FLOAT, DT_INT32},
         {"cb 14"}},
        {"UiOnlyDescriptionsTakeNoPin",
         2,
         {audio(DT_TEXT, IO_UI_COMMUNICATION), audio(DT_FLOAT),
          audio(DT_INT32, IO_UI_COMMUNICATION | IO_UI_ALSO_AUDIO)},
         {0, 1, 2, 3, 2},
         {DT_FLOAT, DT_INT32},
         {"cb 14"}},
        {"RepeatLastFillsLeftoverPins",
         5,
         {audio(DT_FLOAT), audio(DT_FSAMPLE, IO_REPEAT_LAST)},
         {0, 1, 2, 1},
         {DT_FLOAT, DT_FSAMPLE, DT_FSAMPLE, DT_FSAMPLE, DT_FSAMPLE},
         {"cb 14", "cb 7 i=2", "cb 7 i=3", "cb 7 i=4"}},
        {"WithoutRepeatLastLeftoverPinsStayEmpty",
         5,
         {audio(DT_FLOAT), audio(DT_FSAMPLE)},
         {0, 1, 2, 1},
         {DT_FLOAT, DT_FSAMPLE, kEmpty, kEmpty, kEmpty},
         {"cb 14"}},
        {"RepeatLastOnAUiOnlyDescriptionFillsNothing",
         3,
         {audio(DT_FLOAT), audio(DT_FSAMPLE, IO_REPEAT_LAST | IO_UI_COMMUNICATION)},
         {0, 1, 2, 1},
         {DT_FLOAT, kEmpty, kEmpty},
         {"cb 14"}},
        {"MorePinsThanDescriptionsWithoutAny", 2, {}, {0, -1}, {kEmpty, kEmpty}, {"cb 14"}},
    };
}

class OpenScan : public AudioFixture, public ::testing::WithParamInterface<ScanCase> {};

TEST_P(OpenScan, SetsUpPinsFromAudioSideDescriptions) {
    const ScanCase &c = GetParam();
    TestModule *m = make(c.descriptions);
    host.setPinCount(c.host_count);
    host.open();

    EXPECT_THAT(m->queried, ElementsAreArray(c.queried));
    EXPECT_THAT(callbacks(trace), ElementsAreArray(c.callbacks));
    ASSERT_EQ(m->PinCount(), static_cast<int32_t>(c.pin_types.size()));
    // The pin array is null exactly when there are no pins, as with the host counts 0 and -3.
    EXPECT_EQ(m->pins() == nullptr, c.pin_types.empty());
    for (size_t j = 0; j < c.pin_types.size(); ++j) {
        SEPin *pin = m->GetPin(static_cast<int32_t>(j));
        if (c.pin_types[j] == kEmpty) {
            EXPECT_EQ(pin->GetModule(), nullptr) << "pin " << j;
            EXPECT_EQ(pin->GetValuePtr(), nullptr) << "pin " << j;
            continue;
        }
        EXPECT_EQ(pin->GetModule(), m) << "pin " << j;
        EXPECT_EQ(pin->GetIndex(), static_cast<int32_t>(j));
        EXPECT_EQ(pin->GetDatatype(), c.pin_types[j]) << "pin " << j;
    }
}

// GoogleTest builds the test names from these strings, so they must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, OpenScan, ::testing::ValuesIn(cases()),
                         [](const auto &info) { return std::string(info.param.name); });

class OpenFill : public AudioFixture {};

TEST_F(OpenFill, FilledPinsUseTheirOwnStorageAndHostBuffers) {
    int32_t variable = 0;
    TestModule *m = make({description(DT_FSAMPLE, IO_REPEAT_LAST, DR_IN, &variable)});
    host.setPinCount(3);
    host.open();
    EXPECT_EQ(m->GetPin(0)->GetValuePtr(), &variable); // the described pin keeps the module's variable
    // Pins 1 and 2 repeat the description's type but not its address; sharing it would leave three
    // pins with one variable. A sample pin's value is itself a pointer to the buffer, hence the
    // cast to float **.
    for (int32_t j = 1; j < 3; ++j) {
        SEPin *pin = m->GetPin(j);
        ASSERT_NE(pin->GetValuePtr(), nullptr);
        EXPECT_NE(pin->GetValuePtr(), &variable);
        EXPECT_EQ(*static_cast<float **>(pin->GetValuePtr()), host.pinBuffer(j).data());
    }
    EXPECT_THAT(callbacks(trace), ElementsAre("cb 14", "cb 7 i=1", "cb 7 i=2"));
}

TEST_F(OpenFill, ASecondOpenSetsThePinsUpAfresh) {
    TestModule *m = make({description(DT_FLOAT), description(DT_INT32)});
    host.setPinCount(2);
    host.open();
    // One pin fewer than before: the second Open must replace the old count of 2, neither keeping
    // it nor adding to it.
    host.setPinCount(1);
    host.open();
    EXPECT_EQ(m->PinCount(), 1);
    EXPECT_EQ(m->GetPin(0)->GetDatatype(), DT_FLOAT);
}

} // namespace
