// The page's way to the other player: its pipe to the relay, the room met
// through it (created, or joined by its code) and the game's own link over
// the same messages (net/relayed_link.h). Driven by the page's timer with the
// time; a pipe that never opens or closes later, a relay that refuses or goes
// silent each end it with one line the page shows.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "net/relayed_link.h"
#include "web/pipe.h"

namespace knl::web {

class RelayRoom {
 public:
  enum class State { Opening, Asking, Waiting, Linking, Connected, Closed };

  // `relay` is the relay's address as the page shows it.
  RelayRoom(std::unique_ptr<Pipe> pipe, bool create, std::uint64_t code, std::uint64_t nonce,
            const std::string& relay);

  // Reads what arrived and does what falls due.
  void Step(std::uint64_t now_ms);

  State state() const;
  bool Creator() const { return link_.Creator(); }
  // The room's code once the relay has given it, 0 before.
  std::uint64_t Code() const { return link_.Code(); }
  const std::string& Failure() const { return failure_; }
  Pipe& Way() { return *pipe_; }
  net::RelayedLink& Link() { return link_; }

 private:
  std::unique_ptr<Pipe> pipe_;
  net::RelayedLink link_;
  bool started_ = false;
  std::string failure_;
};

}  // namespace knl::web
