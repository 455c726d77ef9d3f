/*
 * Joins the map's leading entries, already sorted by tick, then erases exactly that range.
 */
#include "trace/unconfirmed.h"

namespace knl::trace {

std::string Unconfirmed::Confirmed(std::int64_t tick) {
  std::string text;
  auto it = lines_.begin();
  for (; it != lines_.end() && it->first <= tick; ++it) text += it->second;
  lines_.erase(lines_.begin(), it);
  return text;
}

}  // namespace knl::trace
