#pragma once
// Whether a running NUMINO's own thread sleeps where it waits for keys on a terminal:
// in poll() on the terminal and its wake source, without a time limit (it reads the
// keys itself while it waits). A printer's waits have one descriptor or a time limit.
#include <sys/types.h>

namespace numino_test {

bool SleepsWaitingForKeys(pid_t pid);

}  // namespace numino_test
