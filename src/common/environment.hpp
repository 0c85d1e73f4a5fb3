#pragma once
// The program's environment variables. The program never sets or removes one, so
// reading them is safe from any of its threads.
#include <cstdlib>

namespace common {

// The variable's value, or nullptr when it is not set.
inline const char* EnvironmentValue(const char* name) {
  return std::getenv(name);  // NOLINT(concurrency-mt-unsafe): nothing changes the environment
}

}  // namespace common
