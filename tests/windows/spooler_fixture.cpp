// The private print scheduler of the end-to-end tests, for the Windows edition's tests:
// starts it with one raw queue, "office", which is also its default destination, and
// answers on standard output, one JSON line per command read on standard input:
//   (at start)      {"env": {"CUPS_SERVER": ..., ...}} or {"error": ...}
//   jobs COUNT      waits for COUNT finished jobs: {"jobs": [[bytes...], ...]}
// The scheduler stops and its folder goes at the end of the input.
#include <iostream>
#include <sstream>
#include <string>

#include "private_spooler.hpp"

int main() {
  e2e::PrivateSpooler spooler;
  if (!spooler.Ready()) {
    std::cout << "{\"error\": \"no print scheduler: " << spooler.Problem() << "\"}" << std::endl;
    return 1;
  }
  spooler.AddQueue("office");
  spooler.Run("lpadmin -d office");
  std::string env;
  for (const auto& [name, value] : spooler.ClientEnv()) {
    if (!value || name == "HOME") continue;
    env += (env.empty() ? "\"" : ", \"") + name + "\": \"" + *value + "\"";
  }
  std::cout << "{\"env\": {" << env << "}}" << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string command;
    std::size_t count = 0;
    in >> command >> count;
    if (command != "jobs") {
      std::cout << "{\"error\": \"unknown command\"}" << std::endl;
      continue;
    }
    if (!spooler.WaitForJobs("office", count)) {
      std::cout << "{\"error\": \"fewer than " << count << " jobs\"}" << std::endl;
      continue;
    }
    std::string jobs;
    for (const auto& job : spooler.Jobs("office")) {
      std::string bytes;
      for (const char c : job) {
        bytes += (bytes.empty() ? "" : ", ") + std::to_string(static_cast<unsigned char>(c));
      }
      jobs += (jobs.empty() ? "[" : ", [") + bytes + "]";
    }
    std::cout << "{\"jobs\": [" << jobs << "]}" << std::endl;
  }
  return 0;
}
