#include "run/argument.h"

namespace knl::run {

Argument SplitArgument(std::string_view word) {
  Argument a;
  a.name = word;
  const auto eq = word.find('=');
  if (word.substr(0, 2) != "--" || eq == std::string_view::npos) return a;
  a.name = word.substr(0, eq);
  a.value = word.substr(eq + 1);
  a.has_value = true;
  return a;
}

}  // namespace knl::run
