#pragma once
// The instructions a benchmark's timed work runs, in user space only, so that a change in the
// work shows apart from the machine's load:
// - through the processor's own counter (perf_event_open), where the kernel lets a process
//   count its own instructions: the benchmark reports it as a counter;
// - under valgrind's callgrind, where the machine has no such counter (most virtual machines):
//   only the spans are instrumented (run it with --instr-atstart=no), and each span's costs are
//   dumped on their own under a label that names the benchmark and its fits, and the case
//   reports the spans it dumped as its counter "callgrind spans";
//   scripts/bench-instructions runs the program so, prints each span's instructions and fails
//   on a case that dumped none.
// Without either, nothing is counted and the benchmark reports no counter.

#include <benchmark/benchmark.h>

#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define ALTRIX_BENCH_CALLGRIND 1
#else
#define ALTRIX_BENCH_CALLGRIND 0
#endif

namespace altrix::bench {

class InstructionCount {
public:
    InstructionCount() {
#if ALTRIX_BENCH_CALLGRIND
        if (RUNNING_ON_VALGRIND) {
            callgrind_ = true;
            return;
        }
#endif
        perf_event_attr attr{};
        attr.type = PERF_TYPE_HARDWARE;
        attr.size = sizeof(attr);
        attr.config = PERF_COUNT_HW_INSTRUCTIONS;
        attr.disabled = 1;
        attr.exclude_kernel = 1;
        attr.exclude_hv = 1;
        fd_ = static_cast<int>(syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
    }
    ~InstructionCount() {
        if (fd_ >= 0) close(fd_);
    }
    InstructionCount(const InstructionCount&) = delete;
    InstructionCount& operator=(const InstructionCount&) = delete;

    // Whether the processor's counter counts (a counter is then reported).
    bool counts() const { return fd_ >= 0; }

    void start() {
#if ALTRIX_BENCH_CALLGRIND
        if (callgrind_) {
            CALLGRIND_START_INSTRUMENTATION;
            CALLGRIND_ZERO_STATS;
            return;
        }
#endif
        if (fd_ < 0) return;
        ioctl(fd_, PERF_EVENT_IOC_RESET, 0);
        ioctl(fd_, PERF_EVENT_IOC_ENABLE, 0);
    }
    // Ends the span; under callgrind its costs are dumped under `label` (one word, "=" allowed).
    void stop(const std::string& label) {
#if ALTRIX_BENCH_CALLGRIND
        if (callgrind_) {
            CALLGRIND_DUMP_STATS_AT(label.c_str());
            CALLGRIND_STOP_INSTRUMENTATION;
            ++spans_;
            return;
        }
#endif
        (void)label;
        if (fd_ < 0) return;
        ioctl(fd_, PERF_EVENT_IOC_DISABLE, 0);
        std::uint64_t value = 0;
        if (read(fd_, &value, sizeof(value)) == static_cast<ssize_t>(sizeof(value))) total_ += value;
        ++spans_;
    }

    // Reports the counted instructions of one span (the average over the spans), and per fit
    // when `fits` is given; under callgrind, the number of spans dumped; nothing when neither
    // counts.
    void report(benchmark::State& state, std::optional<std::size_t> fits = std::nullopt) const {
        if (callgrind_) {
            state.counters["callgrind spans"] = static_cast<double>(spans_);
            return;
        }
        if (fd_ < 0 || spans_ == 0) return;
        const double each = static_cast<double>(total_) / static_cast<double>(spans_);
        state.counters["instructions"] = each;
        if (fits && *fits > 0) state.counters["instructions a fit"] = each / static_cast<double>(*fits);
    }

private:
    int fd_ = -1;
    bool callgrind_ = false;
    std::uint64_t total_ = 0;
    std::uint64_t spans_ = 0;
};

// The label of a span: the case's name with the fits it saved, "BM_PasteEftFits/4000:fits=4000".
inline std::string spanLabel(const std::string& name, std::size_t fits) {
    return name + ":fits=" + std::to_string(fits);
}

}  // namespace altrix::bench
