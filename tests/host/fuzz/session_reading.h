// Reading what the fuzzer makes: the pins a library describes, the words of a generated script
// line and its numbers, as the script reads them.
#ifndef TESTS_HOST_FUZZ_SESSION_READING_H
#define TESTS_HOST_FUZZ_SESSION_READING_H

#include "instance/Session.h"
#include "library/ModuleLibrary.h"
#include "script/Numbers.h"
#include "script/ScriptSyntax.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fuzz_testing {

inline std::vector<modhost::PinDescription> pinsOf(const char *library_path) {
    modhost::CallTrace trace;
    auto library = modhost::ModuleLibrary::open(library_path, trace);
    modhost::AudioInstance audio(trace);
    audio.attach(static_cast<SEModuleRecord *>(
        library->makeModule(0, SE_KIND_AUDIO, modhost::AudioInstance::callback(), audio.handle())));
    std::vector<modhost::PinDescription> pins = audio.describePins(modhost::Session::kPinLimit);
    audio.close();
    return pins;
}

inline std::vector<std::string> wordsOf(const std::string &line) {
    modhost::ScriptWords w;
    std::string problem;
    EXPECT_TRUE(modhost::splitWords(line, w, problem)) << line;
    return std::vector<std::string>(w.word, w.word + w.count);
}

inline int32_t number(const std::string &word) {
    int32_t value = 0;
    EXPECT_EQ(modhost::parseInt32(word, value), modhost::NumberStatus::Ok) << word;
    return value;
}

} // namespace fuzz_testing

#endif
