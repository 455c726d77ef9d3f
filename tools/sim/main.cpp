// karstenelumdra-sim: the game without a window, for replayable bouts,
// traces, frames and speed measurements.
#include <cstdio>
#include <iostream>
#include <string>

#include "tools/sim/net_run.h"
#include "tools/sim/options.h"
#include "tools/sim/simulator.h"
#include "tools/sim/watch_run.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  knl::sim::Options options;
  std::string error;
  if (!knl::sim::ParseOptions(argc - 1, argv + 1, &options, &error)) {
    std::fprintf(stderr, "karstenelumdra-sim: %s\n", error.c_str());
    return knl::sim::kExitBadInput;
  }
  if (options.help) {
    std::cout << knl::sim::Usage();
    return knl::sim::kExitOk;
  }
  knl::sim::Summary summary;
  const int status = !options.watch_host.empty()
                         ? knl::sim::RunWatch(options, std::cout, std::cerr, &summary, &error)
                     : options.net == knl::sim::Options::Net::Off
                         ? knl::sim::RunSimulation(options, std::cout, &summary, &error)
                         : knl::sim::RunNetworked(options, std::cout, std::cerr, &summary, &error);
  if (status != knl::sim::kExitOk) {
    std::cout.flush();
    std::fprintf(stderr, "karstenelumdra-sim: %s\n", error.c_str());
  }
  return status;
}
