// Values echoed in error lines, shown so that every error stays one line and
// the terminal shows it as it is: control bytes, backslashes and bytes that
// are no UTF-8 become \xNN (a backslash \\); well-formed UTF-8 text stays.
#pragma once

#include <string>
#include <string_view>

namespace knl::run {

std::string Escaped(std::string_view bytes);

}  // namespace knl::run
