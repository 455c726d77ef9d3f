// What the simulator reads from its command line beyond the run's options:
// the network's endpoint, and where the sprite sheet is.
#pragma once

#include <string>

#include "run/options.h"

namespace knl::sim {

using run::Options;
using run::Output;

// Reads --host's or --join's value into the options' address and port, and
// finds the sheet: a --sheet FILE as given; the default name in the working
// folder, else beside the program in `program_folder`. False with a one-line
// reason (naming the folders looked in) when either fails.
bool CompleteOptions(const std::string& program_folder, Options* options, std::string* error);

// The folder the running program's file is in; `argv0`'s when the system does not say.
std::string ProgramFolder(const char* argv0);

}  // namespace knl::sim
