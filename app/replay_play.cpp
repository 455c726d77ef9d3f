#include "app/replay_play.h"

#include <QAction>
#include <QDateTime>
#include <QFileDialog>
#include <QInputDialog>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "app/net_play.h"
#include "app/replay_spectate.h"
#include "engine/fight.h"
#include "engine/match.h"
#include "engine/menus.h"
#include "net/endpoint.h"
#include "replay/replay_file.h"
#include "store/folders.h"
#include "watch/feed.h"

namespace knl {
namespace {

constexpr const char* kFighterNames[3] = {"kotethu", "myu", "zan"};

QString Text(const std::string& utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// Keeps the newest `keep` replays of the folder; their names start with the date and time.
void Prune(const std::string& folder, int keep) {
  std::error_code ec;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (entry.is_regular_file(ec) && entry.path().extension() == replay::kExtension)
      files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  for (std::size_t i = 0; i + static_cast<std::size_t>(keep) < files.size(); ++i)
    std::filesystem::remove(files[i], ec);
}

}  // namespace

ReplayPlay::ReplayPlay(FrmKNL& window, NetPlay& net, Game& game, SplitMixRandom& random)
    : window_(window), net_(net), game_(game), random_(random), own_(window) {
  window_.setAcceptDrops(true);
  spectator_ = std::make_unique<SpectatorPlay>(window_, net_, *this, game_, random_);
}

ReplayPlay::~ReplayPlay() = default;

bool ReplayPlay::Spectating() const {
  return spectator_ && spectator_->Watching();
}

void ReplayPlay::BuildMenu(QMenuBar* bar) {
  menu_ = bar->addMenu(QString::fromUtf8("ﾘﾌﾟﾚｲ"));
  save_item_ = menu_->addAction(QString::fromUtf8("保存..."));
  open_item_ = menu_->addAction(QString::fromUtf8("開く..."));
  connect(save_item_, &QAction::triggered, this, [this] { AskSave(); });
  connect(open_item_, &QAction::triggered, this, [this] { AskOpen(); });
  // Watching a host's bouts belongs with online play.
  watch_item_ = net_.menu()->addAction(QString::fromUtf8("観戦..."));
  connect(watch_item_, &QAction::triggered, this, [this] { AskWatch(); });
  connect(net_.menu(), &QMenu::aboutToShow, this,
          [this] { watch_item_->setEnabled(!Playing() && !game_.controls.Timer1 && !net_.Connected()); });
  connect(menu_, &QMenu::aboutToShow, this, [this] {
    window_.ReleaseHeldKeys();
    const bool between_bouts = !game_.controls.Timer1 && !Playing();
    save_item_->setEnabled(last_.has_value() && between_bouts);
    open_item_->setEnabled(between_bouts && !net_.Connected());
  });
}

void ReplayPlay::BoutBeginning() {
  first_tick_ = static_cast<std::uint64_t>(tick_ + 1);
  recorder_.Begin(game_, random_.State(), window_.Seed(), ++bouts_, first_tick_, 0);
}

void ReplayPlay::Key(int code, bool down) {
  if (recorder_.Recording() && game_.controls.Timer1) recorder_.Key(tick_ + 1, code, down);
}

void ReplayPlay::FightTick() {
  if (Spectating()) return;  // the host's messages run its ticks
  if (Playing()) {
    if (!paused_) ReplayTick();
    return;
  }
  // Begin's drawing is done when its first tick comes.
  if (recorder_.Recording() && tick_ + 1 == static_cast<std::int64_t>(first_tick_)) recorder_.Begun(game_);
  ++tick_;
  knl::FightTick(game_);
  if (game_.s.Over == 0) return;
  if (recorder_.Recording()) {
    std::string error;
    if (recorder_.End(game_, random_.State(), tick_, &error)) {
      Keep(recorder_.Last());
    } else {
      std::fprintf(stderr, "karstenelumdra: %s\n", error.c_str());
    }
  }
  MatchEnd(game_);
}

void ReplayPlay::Keep(const replay::Replay& r) {
  last_ = r;
  const std::string folder = Folder();
  if (folder.empty()) return;
  const std::string stem = QDateTime::currentDateTime().toString("yyyy-MM-dd_HH-mm-ss").toStdString() + "_" +
                           kFighterNames[r.p1] + "-" + kFighterNames[r.p2];
  std::string file = folder + "/" + stem + replay::kExtension;
  std::error_code ec;
  for (int n = 2; std::filesystem::exists(file, ec) && n < 100; ++n) {
    file = folder + "/" + stem + "-" + std::to_string(n) + replay::kExtension;
  }
  std::string error;
  if (!replay::SaveReplay(file, r, &error)) {
    std::fprintf(stderr, "karstenelumdra: %s\n", error.c_str());
    return;
  }
  last_file_ = file;
  Prune(folder, kKeptReplays);
}

std::string ReplayPlay::Folder() {
  const std::string data = store::DataFolder(store::ProcessEnvironment());
  return data.empty() ? std::string() : data + "/replays";
}

bool ReplayPlay::SaveLast(const std::string& file, std::string* error) const {
  if (!last_) {
    *error = "no bout has ended yet";
    return false;
  }
  return replay::SaveReplay(file, *last_, error);
}

void ReplayPlay::AskSave() {
  if (!last_) return;
  QString file = QFileDialog::getSaveFileName(&window_, QString::fromUtf8("保存"),
                                              Text(last_file_.empty() ? Folder() : last_file_),
                                              QString::fromUtf8("Replays (*.knlr)"));
  if (file.isEmpty()) return;
  if (!file.endsWith(".knlr")) file += ".knlr";
  std::string error;
  if (!SaveLast(file.toStdString(), &error)) window_.ShowMessage(error, kCaption);
}

void ReplayPlay::AskOpen() {
  const QString file = QFileDialog::getOpenFileName(&window_, QString::fromUtf8("開く"), Text(Folder()),
                                                    QString::fromUtf8("Replays (*.knlr)"));
  if (!file.isEmpty()) Play(file.toStdString());
}

void ReplayPlay::AskWatch() {
  bool ok = false;
  const QString text =
      QInputDialog::getText(&window_, QString::fromUtf8("観戦"), QString::fromUtf8("Host[:port]"),
                            QLineEdit::Normal, QString(), &ok);
  if (!ok || text.trimmed().isEmpty()) return;
  std::string host;
  std::uint16_t port = 0;
  std::string error;
  if (!ParseWatchArgument(text.trimmed().toStdString(), &host, &port, &error)) {
    Refused(error);
    return;
  }
  spectator_->Watch(host, port);
}

void ReplayPlay::Refused(const std::string& why) {
  window_.ShowMessage(why, kCaption);
}

bool ReplayPlay::Play(const std::string& file) {
  if (Playing() || game_.controls.Timer1 || net_.Connected()) {
    Refused("a replay plays between bouts, offline");
    return false;
  }
  replay::Replay r;
  std::string error;
  if (!replay::LoadReplay(file, &r, &error) || !replay::Verify(r, window_.SheetFile(), &error)) {
    if (error.rfind(replay::Shown(file), 0) != 0) error = replay::Shown(file) + ": " + error;
    Refused(error);
    return false;
  }
  window_.ReleaseHeldKeys();
  own_.Borrow();
  random_.SetState(r.seed);
  if (!window_.Restart(&error)) {
    Refused(error);
    Stop();
    return false;
  }
  player_.emplace(std::move(r));
  replay_tick_ = 0;
  paused_ = false;
  window_.RunHandler([this] { player_->Begin(game_, random_); });
  window_.ShowTitle();
  return true;
}

void ReplayPlay::ReplayTick() {
  ++replay_tick_;
  player_->DeliverKeys(game_, replay_tick_);
  knl::FightTick(game_);
  std::string error;
  const replay::Player::Step step = player_->AfterTick(game_, replay_tick_, random_.State(), &error);
  if (step == replay::Player::Step::Going) return;
  if (step == replay::Player::Step::Differs) Refused(error);
  if (game_.s.Over != 0) MatchEnd(game_);
  // The box's own event loop may have ended the replay already.
  if (Playing()) Stop();
}

bool ReplayPlay::Control(int qt_key, bool press) {
  if (Spectating()) {
    if ((qt_key == Qt::Key_Escape || qt_key == Qt::Key_F2) && press) spectator_->Stop();
    return qt_key == Qt::Key_Escape || qt_key == Qt::Key_F2;
  }
  switch (qt_key) {
    case Qt::Key_Space:
      if (press) paused_ = !paused_;
      return true;
    case Qt::Key_Period:
      if (press) {
        paused_ = true;
        window_.RunHandler([this] { ReplayTick(); });
      }
      return true;
    case Qt::Key_Tab:
      window_.Timer1().setInterval(press ? kTickMs / 2 : kTickMs);
      return true;
    case Qt::Key_Escape:
    case Qt::Key_F2:
      if (press) Stop();
      return true;
    default:
      return false;
  }
}

void ReplayPlay::Stop() {
  player_.reset();
  paused_ = false;
  window_.Timer1().setInterval(kTickMs);
  if (game_.controls.Timer1) game_.SetTimer1(false);
  game_.SetSettingMenus(true);
  if (!own_.Borrowed()) return;
  own_.GiveBack();
  window_.ShowTitle();
}

QString ReplayPlay::TitleSuffix() const {
  if (Spectating()) return QString::fromUtf8(" — 観戦");
  return Playing() ? QString::fromUtf8(" — ﾘﾌﾟﾚｲ") : QString();
}

bool ParseWatchArgument(const std::string& text, std::string* host, std::uint16_t* port, std::string* error) {
  std::string why;  // names --join; the message below names --watch
  if (net::ParseEndpoint(text, true, host, port, &why)) {
    // A host named without a port: its spectators' port.
    if (text.find(':') == std::string::npos) *port = watch::kDefaultPort;
    return true;
  }
  *error = "--watch wants HOST or HOST:PORT, not \"" + net::PrintableEndpoint(text) + "\"";
  return false;
}

}  // namespace knl
