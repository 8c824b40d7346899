// SPDX-License-Identifier: MIT
// Waiting for the worker processes of a test: the first that dies or fails
// ends the wait at once, with what happened to it, and takes the others
// down with it, so that a crash in a worker fails the test instead of
// leaving its siblings waiting for ever.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace roravuze::testing {

inline std::string describeEnd(size_t worker, int status) {
  const std::string who = "worker " + std::to_string(worker);
  if (WIFSIGNALED(status))
    return who + " died of signal " + std::to_string(WTERMSIG(status)) + " (" +
           ::strsignal(WTERMSIG(status)) + ")";
  return who + " exited with status " + std::to_string(WEXITSTATUS(status));
}

// Waits until every worker has exited with status 0 and returns "", or
// returns what ended the first one otherwise, or a timeout, once all are
// reaped.
inline std::string waitForWorkers(const std::vector<pid_t>& workers, std::chrono::seconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::vector<bool> running(workers.size(), true);
  size_t left = workers.size();
  std::string failure;
  while (left > 0 && failure.empty()) {
    bool reaped = false;
    for (size_t i = 0; i < workers.size(); ++i) {
      int status = 0;
      if (!running[i] || ::waitpid(workers[i], &status, WNOHANG) != workers[i]) continue;
      running[i] = false;
      --left;
      reaped = true;
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) failure = describeEnd(i, status);
    }
    if (failure.empty() && std::chrono::steady_clock::now() > deadline)
      failure = "timed out after " + std::to_string(timeout.count()) + " s";
    if (!reaped) ::usleep(1000);
  }
  for (size_t i = 0; i < workers.size(); ++i) {
    if (!running[i]) continue;
    ::kill(workers[i], SIGKILL);
    ::waitpid(workers[i], nullptr, 0);
  }
  return failure;
}

}  // namespace roravuze::testing
