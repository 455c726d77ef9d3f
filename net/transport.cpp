#include "net/transport.h"

#include "net/packet.h"

namespace knl::net {

std::string CloseText(CloseReason reason) {
  switch (reason) {
    case CloseReason::Bye:
      return "the other side ended the session";
    case CloseReason::Full:
      return "the host already has a guest (the game is full)";
    case CloseReason::Version:
      return "the other side runs another version of the game (protocol " + std::to_string(kProtocolVersion) +
             " here)";
    case CloseReason::Desync:
      return "the two games went out of step (desync)";
    case CloseReason::Silent:
      return "the other side heard nothing from this one for 5 s";
    case CloseReason::Protocol:
      return "the other side sent a message out of turn";
    case CloseReason::None:
      break;
  }
  return "the connection was lost";
}

}  // namespace knl::net
