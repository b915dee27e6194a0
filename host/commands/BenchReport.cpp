/*
 * Renders a finished bench summary twice, as aligned text and as JSON, and derives the figures
 * that both share. The cells carry raw medians, quartiles and loop times; small helpers turn these
 * into shares of a core and of a call, so the two reports agree. Whether a second module took part
 * is read from the summary's optional subject, and each cell must then hold that module's results
 * too. Nothing is measured here, apart from asking whether the processor's denormal flags can be
 * read.
 */
#include "commands/BenchReport.h"

#include "probes/FloatFlags.h"
#include "trace/TraceFormat.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <ostream>

namespace modhost {

namespace {

// The format must take exactly one double. Text beyond 63 characters is cut off by snprintf.
std::string figure(const char *format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Three significant digits, the way times are read.
std::string time3(double value) { return figure(value >= 100.0 ? "%.0f" : value >= 10.0 ? "%.1f" : "%.3g", value); }

// Nanoseconds a frame times frames a second gives the busy part of each second: 100 ns at 44100 Hz
// is 0.00441, or 0.441 % of a core.
double coreShare(const Spread &s, float rate) { return s.median * 1e-9 * static_cast<double>(rate); }

// The median is per frame, so it is multiplied by the block size to get a whole call. With 0.5 ns
// a frame at blocks of 16 a call takes 8 ns, and a loop of 2 ns is a share of 0.25. A median of
// zero gives 0 instead of a division by zero. Only A's times are used, also when B ran.
double hostShare(const BenchCell &c) {
    const double call = c.a.ns_per_frame.median * static_cast<double>(c.block);
    return call > 0.0 ? c.loop_ns_per_call / call : 0.0;
}

std::string subjectText(const BenchSubjectName &n) {
    return n.name + " (module " + std::to_string(n.module) + " of " + displayText(n.library) + ")";
}

// Blocks are counted from 1, as the bench's watch returns them, while frames are counted from 0.
// First block 53 at blocks of 16 is therefore frames 832 to 847.
void writeFinding(std::ostream &out, const char *which, const BenchSubjectName &n, const BenchCell &c,
                  int64_t first_block) {
    out << "subnormal arithmetic: " << which << subjectText(n) << " computed on subnormal numbers in "
        << benchInputName(c.input) << " at blocks of " << c.block << ", first in block " << first_block << " (frames "
        << (first_block - 1) * c.block << " to " << first_block * c.block - 1 << " of it)\n";
}

// Both arms are made json values because the conditional operator needs one common type; an empty
// optional becomes null.
nlohmann::json optionalBlock(const std::optional<int64_t> &b) {
    return b ? nlohmann::json(*b) : nlohmann::json(nullptr);
}

} // namespace

// Times at the same index form a pair, and appending both lists cell by cell keeps them aligned,
// since the bench adds one time to each per repetition. A cell with more repetitions contributes
// more pairs. Without a second module the second list stays empty, and the reports then leave the
// result unread.
RatioInterval overallRatio(const std::vector<BenchCell> &cells) {
    std::vector<double> a, b;
    for (const BenchCell &c : cells) {
        a.insert(a.end(), c.a_times.begin(), c.a_times.end());
        b.insert(b.end(), c.b_times.begin(), c.b_times.end());
    }
    return ratioOf(a, b);
}

// This one answer decides both the command's exit status and whether the text report ends with its
// advice, so the two cannot disagree.
bool subnormalArithmetic(const BenchSummary &s) {
    for (const BenchCell &c : s.cells) {
        if (c.a.subnormal_block || (c.b && c.b->subnormal_block)) {
            return true;
        }
    }
    return false;
}

// The heading, the column titles and the rows each have a form with B and one without; a change to
// a column's width has to be made in the titles and the rows of the same form.
void writeBenchText(const BenchSummary &s, std::ostream &out) {
    out << "modhost bench: " << (s.b ? "A " : "") << subjectText(s.a);
    if (s.b) {
        out << ", B " << subjectText(*s.b) << " in alternation";
    }
    out << ", at " << floatText(s.rate) << " Hz\n";
    char line[256];
    if (s.b) {
        std::snprintf(line, sizeof line, "%-22s %6s %12s %9s %12s %9s %8s  %s\n", "input", "block", "A ns/frame",
                      "spread", "B ns/frame", "spread", "B/A", "95 % interval");
    } else {
        std::snprintf(line, sizeof line, "%-22s %6s %12s %9s %14s %14s\n", "input", "block", "ns/frame", "spread",
                      "core share", "host share");
    }
    out << line;
    for (const BenchCell &c : s.cells) {
        // The plus-minus sign takes two bytes in UTF-8 and printf counts bytes for a width, so the
        // rows use 10 where the column title uses 9 to line up on screen.
        const std::string spread = "±" + figure("%.1f", 100.0 * c.a.ns_per_frame.relative()) + " %";
        if (s.b) {
            // Reading the cell's second result without a test relies on every cell having one when
            // the summary names a second module.
            const std::string b_spread = "±" + figure("%.1f", 100.0 * c.b->ns_per_frame.relative()) + " %";
            std::snprintf(line, sizeof line, "%-22s %6d %12s %10s %12s %10s %8s  %s to %s\n", benchInputName(c.input),
                          c.block, time3(c.a.ns_per_frame.median).c_str(), spread.c_str(),
                          time3(c.b->ns_per_frame.median).c_str(), b_spread.c_str(),
                          figure("%.3f", c.ratio.ratio).c_str(), figure("%.3f", c.ratio.low).c_str(),
                          figure("%.3f", c.ratio.high).c_str());
        } else {
            // A width of 12 followed by a space and a percent sign fills the 14 characters of the
            // share columns' titles.
            std::snprintf(line, sizeof line, "%-22s %6d %12s %10s %12s %% %12s %%\n", benchInputName(c.input), c.block,
                          time3(c.a.ns_per_frame.median).c_str(), spread.c_str(),
                          figure("%.3g", 100.0 * coreShare(c.a.ns_per_frame, s.rate)).c_str(),
                          figure("%.3g", 100.0 * hostShare(c)).c_str());
        }
        out << line;
    }
    if (s.b) {
        // The ratio is B's time over A's, so a value above 1 means that B is slower.
        out << "B/A over all " << s.ratio.pairs << " pairs of repetitions: " << figure("%.3f", s.ratio.ratio)
            << " (95 % interval " << figure("%.3f", s.ratio.low) << " to " << figure("%.3f", s.ratio.high) << ")\n";
    }
    if (!s.cells.empty()) {
        // The first cell is silence at the first block size of the plan, which is 16 with the
        // default sizes. The loop weighs most in short calls.
        const BenchCell &smallest = s.cells.front();
        out << "the host's own share: its loop around each call takes " << time3(smallest.loop_ns_per_call)
            << " ns (timed with an empty process entry), " << figure("%.3g", 100.0 * hostShare(smallest))
            << " % of A's call at blocks of " << smallest.block << "; it is counted in the times above\n";
    }
    // Without this note, a report with no findings would read as if the modules had been checked
    // for subnormal numbers.
    if (!denormalFlagsReadable()) {
        out << "note: this processor's denormal-operand flags cannot be read, so arithmetic on subnormal "
               "numbers goes unseen here; bench the module on an x86 processor to look for it\n";
    }
    for (const BenchCell &c : s.cells) {
        if (c.a.subnormal_block) {
            writeFinding(out, s.b ? "A " : "", s.a, c, *c.a.subnormal_block);
        }
        if (c.b && c.b->subnormal_block) {
            writeFinding(out, "B ", *s.b, c, *c.b->subnormal_block);
        }
    }
    if (subnormalArithmetic(s)) {
        out << "a state that decays below the normal range of floats (about 1.2e-38) keeps computing on "
               "subnormal numbers, which many processors handle many times slower, while no output sample need "
               "show it: flush such a state to 0 once it is far below hearing (or add and subtract a tiny "
               "offset)\n";
    }
}

std::string benchJson(const BenchSummary &s) {
    nlohmann::json j;
    j["version"] = 1;
    j["command"] = "bench";
    j["library"] = s.a.library;
    j["module"] = s.a.module;
    j["module_name"] = s.a.name;
    // The keys about the second module stay in the object as null when there is none, so a program
    // can look them up in either case.
    j["against"] = s.b ? nlohmann::json(s.b->library) : nlohmann::json(nullptr);
    j["against_module"] = s.b ? nlohmann::json(s.b->module) : nlohmann::json(nullptr);
    j["against_name"] = s.b ? nlohmann::json(s.b->name) : nlohmann::json(nullptr);
    j["rate"] = s.rate;
    j["denormal_flags"] = denormalFlagsReadable();
    j["ratio"] = s.b ? nlohmann::json(s.ratio.ratio) : nlohmann::json(nullptr);
    j["ratio_low"] = s.b ? nlohmann::json(s.ratio.low) : nlohmann::json(nullptr);
    j["ratio_high"] = s.b ? nlohmann::json(s.ratio.high) : nlohmann::json(nullptr);
    nlohmann::json findings = nlohmann::json::array();
    nlohmann::json results = nlohmann::json::array();
    for (const BenchCell &c : s.cells) {
        nlohmann::json r;
        r["input"] = benchInputKey(c.input);
        r["block"] = c.block;
        r["repetitions"] = c.repetitions;
        r["blocks_per_repetition"] = c.blocks_per_repetition;
        r["ns_per_frame"] = c.a.ns_per_frame.median;
        r["ns_per_frame_low"] = c.a.ns_per_frame.low_quartile;
        r["ns_per_frame_high"] = c.a.ns_per_frame.high_quartile;
        // Shares are written as fractions here, while the text report multiplies the same values
        // by 100.
        r["core_share"] = coreShare(c.a.ns_per_frame, s.rate);
        r["host_ns_per_call"] = c.loop_ns_per_call;
        r["host_share"] = hostShare(c);
        r["subnormal_block"] = optionalBlock(c.a.subnormal_block);
        // The finding is repeated in a list of its own, so that a program can test for an empty
        // list instead of searching the results.
        if (c.a.subnormal_block) {
            findings.push_back({{"module", "A"},
                                {"input", benchInputKey(c.input)},
                                {"block", c.block},
                                {"first_block", *c.a.subnormal_block}});
        }
        // Unlike the keys at the top level, a result's keys for the second module are left out
        // altogether when there is none.
        if (c.b) {
            r["against_ns_per_frame"] = c.b->ns_per_frame.median;
            r["against_ns_per_frame_low"] = c.b->ns_per_frame.low_quartile;
            r["against_ns_per_frame_high"] = c.b->ns_per_frame.high_quartile;
            r["against_core_share"] = coreShare(c.b->ns_per_frame, s.rate);
            r["against_subnormal_block"] = optionalBlock(c.b->subnormal_block);
            r["ratio"] = c.ratio.ratio;
            r["ratio_low"] = c.ratio.low;
            r["ratio_high"] = c.ratio.high;
            if (c.b->subnormal_block) {
                findings.push_back({{"module", "B"},
                                    {"input", benchInputKey(c.input)},
                                    {"block", c.block},
                                    {"first_block", *c.b->subnormal_block}});
            }
        }
        results.push_back(std::move(r));
    }
    j["subnormal_arithmetic"] = std::move(findings);
    j["results"] = std::move(results);
    // Bytes that are not valid UTF-8, as a library's path may hold, are written as the replacement
    // character; by default dump would throw on them and the report would be lost.
    return j.dump(1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

} // namespace modhost
