// karstenelumdra-sim: the game without a window, for replayable bouts,
// traces, frames and speed measurements.
#include <cstdio>
#include <iostream>
#include <string>

#include "engine/version.h"
#include "run/options.h"
#include "tools/sim/command_line.h"
#include "tools/sim/net_run.h"
#include "tools/sim/simulator.h"
#include "tools/sim/watch_run.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  knl::run::Options options;
  std::string error;
  if (!knl::run::ParseOptions(argc - 1, argv + 1, &options, &error) ||
      (!options.help && !knl::sim::CompleteOptions(knl::sim::ProgramFolder(argv[0]), &options, &error))) {
    std::fprintf(stderr, "karstenelumdra-sim: %s\n", error.c_str());
    return knl::sim::kExitBadInput;
  }
  if (options.help) {
    std::cout << knl::run::Usage();
    return knl::sim::kExitOk;
  }
  if (options.version) {
    std::cout << "karstenelumdra-sim " << knl::kVersion << "\n";
    return knl::sim::kExitOk;
  }
  knl::sim::Summary summary;
  const int status = !options.watch_host.empty() || !options.watch_room_text.empty()
                         ? knl::sim::RunWatch(options, std::cout, std::cerr, &summary, &error)
                     : options.net == knl::run::Options::Net::Off
                         ? knl::sim::RunSimulation(options, std::cout, &summary, &error)
                         : knl::sim::RunNetworked(options, std::cout, std::cerr, &summary, &error);
  // The sync test's trace is the plain run's; what it checked is said beside it.
  if (status == knl::sim::kExitOk && options.sync_test != 0) {
    std::fprintf(stderr, "karstenelumdra-sim: %lld ticks rolled back %d and re-run: no desync\n",
                 static_cast<long long>(summary.ticks), options.sync_test);
  }
  if (status != knl::sim::kExitOk) {
    std::cout.flush();
    std::fprintf(stderr, "karstenelumdra-sim: %s\n", error.c_str());
  }
  return status;
}
