// The report of `modhost bench`: a table for people, and a JSON object for programs.
//
//   {"version": 1, "command": "bench", "library": "a.sem", "module": 0, "module_name": "zr_Gain",
//    "against": "b.sem", "against_module": 0, "against_name": "zr_Gain4", (null without --against)
//    "rate": 44100, "denormal_flags": true,
//    "ratio": 4.01, "ratio_low": 3.97, "ratio_high": 4.05, (null without --against)
//    "subnormal_arithmetic": [{"module": "A", "input": "after-burst", "block": 16, "first_block": 53}],
//    "results": [{"input": "noise", "block": 16, "repetitions": 40, "blocks_per_repetition": 512,
//                 "ns_per_frame": 0.41, "ns_per_frame_low": 0.40, "ns_per_frame_high": 0.43,
//                 "core_share": 1.8e-5, "host_ns_per_call": 2.1, "host_share": 0.24,
//                 "subnormal_block": null,
//                 "against_ns_per_frame": 1.6, ..., "against_subnormal_block": null,
//                 "ratio": 4.0, "ratio_low": 3.9, "ratio_high": 4.1}, ...]}
//
// ns_per_frame_low and _high are the quartiles of the repetitions; core_share is the fraction of
// one core that real time at the rate takes (1 is all of it); host_share is the host's loop
// around a call over the time of the whole call. The overall ratio pools the pairs of all results.
#ifndef MODHOST_COMMANDS_BENCHREPORT_H
#define MODHOST_COMMANDS_BENCHREPORT_H

#include "commands/BenchRun.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace modhost {

struct BenchSubjectName {
    std::string library;
    int32_t module = 0;
    std::string name;
};

struct BenchSummary {
    BenchSubjectName a;
    std::optional<BenchSubjectName> b;
    float rate = 44100.0f;
    std::vector<BenchCell> cells;
    RatioInterval ratio; // over every pair, with b
};

// The pairs of every cell pooled.
RatioInterval overallRatio(const std::vector<BenchCell> &cells);
// The table, the host's share and the findings, as `modhost bench` prints them.
void writeBenchText(const BenchSummary &s, std::ostream &out);
std::string benchJson(const BenchSummary &s);
// Whether either module computed on subnormal numbers anywhere.
bool subnormalArithmetic(const BenchSummary &s);

} // namespace modhost

#endif
