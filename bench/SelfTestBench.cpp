// The whole self-test as `kelvane --render-shots` runs it, with the time of each step: the runs
// in one process after a first one that sets up text recognition (its cold start is the first
// line).
#include "app/selftest/SelfTest.h"

#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    QTemporaryDir shots;
    std::map<QString, std::vector<qint64>> steps;
    std::vector<qint64> totals;
    for (int round = 0; round <= rounds; ++round) {
        qint64 total = 0;
        const int status = SelfTest::runProgram(1, argv, shots.path(), [&](const SelfTest& test) {
            for (const auto& timing : test.timings()) {
                total += timing.ms;
                if (round > 0) steps[timing.step].push_back(timing.ms);
            }
        });
        if (status != 0) {
            std::fprintf(stderr, "a check failed\n");
            return 1;
        }
        if (round == 0)
            std::printf("first run: %lld ms\n", static_cast<long long>(total));
        else
            totals.push_back(total);
    }
    const auto median = [](std::vector<qint64> v) {
        std::sort(v.begin(), v.end());
        return static_cast<long long>(v[v.size() / 2]);
    };
    std::printf("whole run, median of %d: %lld ms\n", rounds, median(totals));
    for (const auto& [step, times] : steps)
        std::printf("  %-10s %6lld ms\n", qPrintable(step), median(times));
    return 0;
}
