// One word of a command line as its option's name and the value joined to it
// with "=" ("--port=7771"), for every program of the game that reads options.
#pragma once

#include <string_view>

namespace knl::run {

struct Argument {
  std::string_view name;   // "--port"; the whole word when nothing is joined
  std::string_view value;  // "7771"; empty when nothing is joined
  bool has_value = false;  // a value was joined, perhaps an empty one ("--bind=")
};

// Only a long option ("--NAME=VALUE") is split, at its first "=".
Argument SplitArgument(std::string_view word);

}  // namespace knl::run
