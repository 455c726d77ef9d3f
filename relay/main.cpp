// karstenelumdra-relay: the rooms players meet in, on one UDP port.
#include <csignal>
#include <iostream>
#include <string>

#include "engine/version.h"
#include "relay/options.h"
#include "relay/server.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int) {
  g_stop = 1;
}

}  // namespace

int main(int argc, char** argv) {
  knl::relay::ServerOptions options;
  std::string error;
  if (!knl::relay::ParseServerOptions(argc - 1, argv + 1, &options, &error)) {
    std::cerr << "karstenelumdra-relay: " << error << '\n';
    return 2;
  }
  if (options.help) {
    std::cout << knl::relay::ServerUsage();
    return 0;
  }
  if (options.version) {
    std::cout << "karstenelumdra-relay " << knl::kVersion << "\n";
    return 0;
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  return knl::relay::Serve(options, &g_stop, std::cerr);
}
