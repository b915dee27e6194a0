#include "harness/ChildPool.h"

#include <chrono>
#include <random>
#include <thread>

#include <algorithm>
#include <memory>
#include <optional>

namespace modhost::harness {

namespace {

struct Running {
    std::size_t index;
    std::unique_ptr<ChildProcess> child;
};

// How long one pass over the running children waits in all: short enough that a child that ends
// is noticed soon, long enough that the pool does not spin.
constexpr int kPassMilliseconds = 20;

} // namespace

bool runChildren(const std::vector<ChildJob> &jobs, int parallel,
                 const std::function<void(std::size_t index, const ChildResult &result)> &done,
                 const std::function<void(std::size_t index)> &waiting, const std::function<bool()> &stop) {
    const std::size_t slots = static_cast<std::size_t>(std::max(parallel, 1));
    std::vector<std::optional<ChildResult>> ended(jobs.size());
    std::vector<Running> running;
    std::size_t next_start = 0, next_report = 0;
    while (next_report < jobs.size()) {
        if (interruption() != 0) {
            return false; // the running children are ended as `running` goes
        }
        if (stop && stop()) {
            return true;
        }
        while (running.size() < slots && next_start < jobs.size()) {
            auto child = std::make_unique<ChildProcess>(jobs[next_start].program, jobs[next_start].options);
            if (child->start()) {
                running.push_back({next_start, std::move(child)});
            } else {
                ended[next_start] = child->result();
            }
            ++next_start;
        }
        const int slice = running.empty() ? 0 : std::max(1, kPassMilliseconds / static_cast<int>(running.size()));
        for (auto it = running.begin(); it != running.end();) {
            if (it->child->wait(slice)) {
                ended[it->index] = it->child->result();
                it = running.erase(it);
            } else {
                ++it;
            }
        }
        // A child that ended after an interruption may have been ended by it: never heard of.
        while (next_report < jobs.size() && ended[next_report] && interruption() == 0) {
            done(next_report, *ended[next_report]);
            ended[next_report].reset();
            ++next_report;
            if (stop && next_report < jobs.size() && stop()) {
                return true;
            }
        }
        if (waiting && next_report < jobs.size()) {
            waiting(next_report);
        }
    }
    return interruption() == 0;
}

int defaultJobs() {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : static_cast<int>(std::min(cores, 256u));
}

uint64_t randomSeed() {
    uint64_t seed =
        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) * 0x9E3779B97F4A7C15ull;
    try {
        std::random_device device;
        seed ^= (static_cast<uint64_t>(device()) << 32) ^ device();
    } catch (const std::exception &) {
        // No source of randomness: the clock alone still differs from run to run.
    }
    return seed;
}

} // namespace modhost::harness
