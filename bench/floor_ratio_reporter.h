// SPDX-License-Identifier: MIT
// A reporter that adds to every keystroke benchmark its time as a multiple of
// the floor's time in the same run, then hands the runs on.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace roravuze::bench {

inline constexpr const char* kFloorBenchmark = "floor";
inline constexpr const char* kRatioCounter = "x_floor";

class FloorRatioReporter : public benchmark::BenchmarkReporter {
 public:
  // `inner` prints the runs; runs whose name starts with a prefix in
  // `unrelated` get no ratio. The floor must run first.
  FloorRatioReporter(std::unique_ptr<benchmark::BenchmarkReporter> inner,
                     std::vector<std::string> unrelated);

  bool ReportContext(const Context& context) override;
  void ReportRuns(const std::vector<Run>& runs) override;
  void Finalize() override;

 private:
  // Repetition "#n", or the aggregate's name.
  static std::string keyOf(const Run& run);

  std::unique_ptr<benchmark::BenchmarkReporter> inner_;
  std::vector<std::string> unrelated_;
  std::map<std::string, double> floorTime_;
};

}  // namespace roravuze::bench
