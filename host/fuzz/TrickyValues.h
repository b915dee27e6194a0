// The values the fuzzer sets pins, settings and calls to: those that make a module's code take its
// rare paths, beside the random ones.
#ifndef MODHOST_FUZZ_TRICKYVALUES_H
#define MODHOST_FUZZ_TRICKYVALUES_H

#include "se_protocol.h"

#include <cstddef>
#include <cstdint>

namespace modhost::fuzz {

// Values that make a float pin's code take its rare paths.
inline const char *const kFloats[] = {"nan",
                                      "-nan",
                                      "inf",
                                      "-inf",
                                      "0",
                                      "-0",
                                      "1",
                                      "-1",
                                      "0.5",
                                      "1.4e-45",
                                      "-1.4e-45",
                                      "1e-40",
                                      "1.1754942e-38",
                                      "1.1754944e-38",
                                      "3.4028235e38",
                                      "-3.4028235e38",
                                      "1e-07",
                                      "2",
                                      "100",
                                      "44100",
                                      "16777216",
                                      "16777217",
                                      "2147483648",
                                      "-2147483649",
                                      "0.1"};

inline const int32_t kIntegers[] = {0,      1,      -1,    2,     INT32_MIN, INT32_MAX, INT32_MIN + 1, INT32_MAX - 1,
                                    127,    128,    -128,  -129,  255,       256,       32767,         32768,
                                    -32768, -32769, 65535, 65536, 1000000};

// Pieces of texts that make text handling take its rare paths: characters of every UTF-8 length,
// sequences that are no UTF-8 (cut short, overlong, a surrogate, stray bytes), bytes a line reader,
// a terminal or a quoting routine treats specially.
inline const char *const kTextPieces[] = {"a",
                                          "Z",
                                          " ",
                                          "\xc3\xa9",
                                          "\xe2\x82\xac",
                                          "\xf0\x9f\x98\x80",
                                          "\xf0\x9f\x98",
                                          "\xff",
                                          "\x80",
                                          "\xc0\xaf",
                                          "\xed\xa0\x80",
                                          "\xe2\x82",
                                          "\r\n",
                                          "\n",
                                          "\t",
                                          "\"",
                                          "\\",
                                          "#",
                                          "\x1b[2J",
                                          "\x7f",
                                          "%s%n"};

inline const std::size_t kTextLengths[] = {255,  256,  1000,  1001,  1023,  1024,    1025,         4095,
                                           4096, 4097, 65535, 65536, 65537, 1 << 20, (1 << 20) + 1};

// The settings a host runs at.
inline const char *const kRates[] = {"1000",  "8000",  "11025",  "22050",  "32000",  "44100",  "48000",
                                     "88200", "96000", "176400", "192000", "384000", "768000", "44100.5"};
inline const int32_t kBlocks[] = {1, 2, 3, 7, 16, 32, 64, 100, 128, 256, 441, 512, 1000, 1024, 2048, 4096, 8192, 16384};

// Audio-side opcodes a host may send beyond those with commands of their own, and user-interface
// ones; 7 and 10 never go to an audio-side instance, and neither side is closed by a raw call.
inline const int32_t kAudioOpcodes[] = {4, 5, 6, 8, 9, 11, 12, 13, 14, 15, 100, 200, -1, INT32_MIN, INT32_MAX};
inline const int32_t kGuiOpcodes[] = {2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 100, -1, INT32_MIN, INT32_MAX};
// Event types other than 21, which only the module makes.
inline const int32_t kEventTypes[] = {EVT_PIN_STATUS, 2, 6, 1, 3, 20, 22, -1, INT32_MAX, INT32_MIN};

} // namespace modhost::fuzz

#endif
