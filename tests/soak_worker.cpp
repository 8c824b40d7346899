// SPDX-License-Identifier: MIT
// One process of the shared-instance soak: a program of its own, so that the
// library sits at another address than in its siblings. Arguments: the file
// descriptor of the soak's shared memory and the process's number; the
// instance and the host come from the environment.
#include <sched.h>
#include <sys/mman.h>

#include <cstdlib>
#include <random>

#include "soak_script.h"

using namespace roravuze::testing;

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const int fd = std::atoi(argv[1]);
  const int process = std::atoi(argv[2]);
  if (process < 0 || process >= kSoakProcesses) return 2;
  void* mem = ::mmap(nullptr, sizeof(SoakArena), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (mem == MAP_FAILED) return 3;
  auto* arena = static_cast<SoakArena*>(mem);

  // Attach (the first call does it, under the lock like every call), then
  // start when all siblings have.
  pthread_mutex_lock(&arena->lock);
  DBKBDCLOSE(0xFFFF);
  ++arena->ready;
  pthread_mutex_unlock(&arena->lock);
  while (__atomic_load_n(&arena->ready, __ATOMIC_ACQUIRE) < kSoakProcesses) sched_yield();

  SoakScript script(process);
  std::mt19937 burst(static_cast<unsigned>(process));
  for (int i = 0; i < kSoakCalls;) {
    pthread_mutex_lock(&arena->lock);
    if (arena->lastProcess != process) ++arena->switches;
    arena->lastProcess = process;
    for (int n = 1 + static_cast<int>(burst() % 3); n > 0 && i < kSoakCalls; --n, ++i)
      arena->outcomes[process][i] = perform(script.next());
    pthread_mutex_unlock(&arena->lock);
    sched_yield();
  }
  return 0;
}
