#include "app/desktop_game.h"

#include <QMenuBar>

#include "app/net_play.h"
#include "app/replay_play.h"

namespace knl {

DesktopGame::DesktopGame(PadStart start_pads) : window_(start_pads) {
  // The menus in the bar's order: the window's own, "ﾈｯﾄ", then "ﾘﾌﾟﾚｲ".
  net_ = std::make_unique<NetPlay>(window_, [this](const replay::Replay& bout) { replays_->Keep(bout); });
  replays_ = std::make_unique<ReplayPlay>(window_, *net_, window_.Core(), window_.Generator());
  replays_->BuildMenu(window_.menuBar());
  window_.UseReplays(replays_.get());
}

DesktopGame::~DesktopGame() {
  // Online play goes first, while the window and the replays still stand, so
  // the other side hears goodbye rather than silence.
  net_.reset();
  window_.UseReplays(nullptr);
  replays_.reset();
}

}  // namespace knl
