// The first calculation of a fit in a fresh process: the game data opened, then the fully
// fitted Megathron of the benchmarks built and calculated once, every effect bound on first use
// as at a start with a fit, a first import or a first item window. Each iteration runs that in
// a process of its own (this program started again with the child's benchmark named), so no
// cache of an earlier calculation is warm; the time is the child's own, from the opened data to
// the calculated fit, so the start of the process is not counted. Needs the real game database
// (bench/realFitBench.h). Pin the run to one core (taskset): the child keeps the pinning.

#include "bench/realFitBench.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace {

// The file the child writes its time to (in seconds); set only in the child.
constexpr const char* kResultVariable = "ALTRIX_FIRST_FIT_RESULT";
constexpr const char* kChildName = "BM_FirstFitInThisProcess";

// The child: one timed calculation, written to the file its parent named.
void BM_FirstFitInThisProcess(benchmark::State& state) {
    altrix::bench::RealGameData data(state);
    if (!data.opened()) return;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto fit = altrix::bench::fittedMegathron();
        fit->calculateModifiedAttributes();
        benchmark::DoNotOptimize(fit->ship()->getModifiedItemAttr("maxVelocity"));
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        std::ofstream(std::getenv(kResultVariable)) << took.count() << "\n";
    }
}

// Registered only in the child: in the parent's list it would time a warm process.
const bool childRegistered = [] {
    if (std::getenv(kResultVariable)) benchmark::RegisterBenchmark(kChildName, BM_FirstFitInThisProcess)->Iterations(1);
    return true;
}();

// Runs the child once; its time in seconds, none when it failed.
std::optional<double> runChild(const std::filesystem::path& result) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string filter = std::string("--benchmark_filter=^") + kChildName + "/";
    const std::string variable = std::string(kResultVariable) + "=" + result.string();
    std::vector<char*> env;
    for (char** e = environ; *e; ++e) env.push_back(*e);
    env.push_back(const_cast<char*>(variable.c_str()));
    env.push_back(nullptr);
    const std::string quiet = "--benchmark_out=/dev/null";
    char* argv[] = {const_cast<char*>(self.c_str()), const_cast<char*>(filter.c_str()), const_cast<char*>(quiet.c_str()),
                    nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return std::nullopt;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    double seconds = 0;
    std::ifstream in(result);
    if (!(in >> seconds)) return std::nullopt;
    return seconds;
}

void BM_FirstFitCalculationInAFreshProcess(benchmark::State& state) {
    if (!altrix::bench::realGameDb(state)) return;
    altrix::test::TempDir dir("altrix-first-fit-bench");
    const auto result = dir.path() / "seconds";
    for (auto _ : state) {
        std::filesystem::remove(result);
        const auto seconds = runChild(result);
        if (!seconds) {
            state.SkipWithError("the child process failed");
            break;
        }
        state.SetIterationTime(*seconds);
    }
}
BENCHMARK(BM_FirstFitCalculationInAFreshProcess)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);

}  // namespace
