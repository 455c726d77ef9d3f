/*
 * Drives online play from the Qt event loop. Host and Join go straight to Open, which creates the
 * session, while a room first goes through Meet and StepMeeting, which steps the meeting and then
 * hands its transport to Open. Poll, called by two timers and the socket notifier, moves whichever
 * of the two is under way. The session calls back through the event methods, which pass its ticks
 * to the window's sound and to the bout recorder. Teardown starts in Ended but finishes on a later
 * turn of the event loop, because the session may still be running when it reports its end.
 */
#include "app/net_play.h"

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <utility>

#include "app/sound_out.h"
#include "net/endpoint.h"
#include "net/room_code.h"

namespace knl {
namespace {

// The pace a session starts at, and keeps when it has no socket to watch. With a socket, Poll
// rearms the timer after each step within 1 to 50 ms: a wake time of 0 becomes 1, 12 stays 12 and
// 200 becomes 50.
constexpr int kPollMs = 4;
// The longest a session sleeps between two steps, so ENet's own resends and
// time-outs go on even when the session has no deadline of its own.
constexpr int kMaxSleepMs = 50;
// A meeting waits on people, not ticks: the punches go every 100 ms.
constexpr int kMeetingPollMs = 20;
constexpr int kKeepAliveMs = 45;  // under the session's 50 ms, so a box open for long still keeps the link

}  // namespace

// game_ and random_ refer to the window's own objects and the destructor still calls the window,
// so the window must outlive this object. keep may be empty; it is tested before each call.
NetPlay::NetPlay(FrmKNL& window, KeepBout keep)
    : window_(window), game_(window.Core()), random_(window.Generator()), keep_(std::move(keep)) {
  poll_.setInterval(kPollMs);
  // Qt's default coarse timer may be off by about 5 percent of its interval; fight ticks want the
  // millisecond.
  poll_.setTimerType(Qt::PreciseTimer);
  connect(&poll_, &QTimer::timeout, this, [this] { Poll(); });
  keep_alive_.setInterval(kKeepAliveMs);
  connect(&keep_alive_, &QTimer::timeout, this, [this] { Poll(); });
  BuildMenu();
}

NetPlay::~NetPlay() {
  meeting_.reset();
  CloseRoomBox();
  if (!session_) return;
  session_->Leave();  // the other side hears goodbye rather than silence
  // The delayed cleanup in Ended is tied to this object and is dropped once it is destroyed, so
  // the window has to be taken offline here.
  window_.GoOffline();
}

void NetPlay::BuildMenu() {
  menu_ = window_.menuBar()->addMenu(QString::fromUtf8("ﾈｯﾄ"));
  host_item_ = menu_->addAction(QString::fromUtf8("ﾎｽﾄ..."));
  join_item_ = menu_->addAction(QString::fromUtf8("接続..."));
  create_room_item_ = menu_->addAction(QString::fromUtf8("ﾙｰﾑ作成"));
  join_room_item_ = menu_->addAction(QString::fromUtf8("ﾙｰﾑ参加..."));
  leave_item_ = menu_->addAction(QString::fromUtf8("切断"));
  connect(create_room_item_, &QAction::triggered, this, [this] { AskCreateRoom(); });
  connect(join_room_item_, &QAction::triggered, this, [this] { AskJoinRoom(); });
  connect(host_item_, &QAction::triggered, this, [this] { AskHost(); });
  connect(join_item_, &QAction::triggered, this, [this] { AskJoin(); });
  connect(leave_item_, &QAction::triggered, this, [this] { Leave(); });
  // Neither a session nor a meeting exists yet, so this leaves only the leave item greyed out.
  Refresh();
}

// A cancelled box leaves ok false and Host is not called. The box's range of 1 to 65535 makes the
// cast to 16 bits lossless.
void NetPlay::AskHost() {
  bool ok = false;
  const int port = QInputDialog::getInt(&window_, QString::fromUtf8("ﾎｽﾄ"), QString::fromUtf8("UDP port"),
                                        net::kDefaultPort, 1, 65535, 1, &ok);
  std::string error;
  if (ok && !Host("", static_cast<std::uint16_t>(port), &error)) window_.ShowMessage(error, kCaption);
}

void NetPlay::AskJoin() {
  QDialog dialog(&window_);
  dialog.setWindowTitle(QString::fromUtf8("接続"));
  auto* form = new QFormLayout(&dialog);
  auto* host = new QLineEdit(&dialog);
  host->setObjectName("host");
  auto* port = new QSpinBox(&dialog);
  port->setObjectName("port");
  port->setRange(1, 65535);
  port->setValue(net::kDefaultPort);
  form->addRow(QString::fromUtf8("Host"), host);
  form->addRow(QString::fromUtf8("UDP port"), port);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  form->addRow(buttons);
  connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  // A blank host counts as a cancel. exec runs its own event loop, so a bout may have begun
  // meanwhile; Open checks for that itself.
  if (dialog.exec() != QDialog::Accepted || host->text().trimmed().isEmpty()) return;
  std::string error;
  if (!Join(host->text().trimmed().toStdString(), static_cast<std::uint16_t>(port->value()), &error)) {
    window_.ShowMessage(error, kCaption);
  }
}

void NetPlay::SetRelay(const std::string& host, std::uint16_t port) {
  relay_host_ = host;
  relay_port_ = port;
}

// The port is written only when it differs from the default. The join dialog fills its relay field
// with this text and reads it back with ParseRelay.
std::string NetPlay::RelayText() const {
  if (relay_host_.empty()) return {};
  return relay_host_ + (relay_port_ == net::kDefaultRelayPort ? "" : ":" + std::to_string(relay_port_));
}

// Empty on the joining side too, and until the meeting reaches Waiting. StepMeeting relies on this
// change from empty to filled to know when to open the box.
QString NetPlay::RoomCode() const {
  if (!meeting_ || !meeting_creates_ || meeting_->state() != net::Rendezvous::State::Waiting) return {};
  return QString::fromStdString(net::FormatRoomCode(meeting_->Code()));
}

// Without a relay yet, the player names one first; the box then shows it.
static bool AskRelay(QWidget* parent, const QString& title, std::string* host, std::uint16_t* port) {
  if (!host->empty()) return true;
  bool ok = false;
  const QString text = QInputDialog::getText(parent, title, QString::fromUtf8("Relay (HOST or HOST:PORT)"),
                                             QLineEdit::Normal, QString(), &ok)
                           .trimmed();
  // False both for a cancelled box and for text that does not parse.
  return ok && net::ParseRelay(text.toStdString(), host, port);
}

void NetPlay::AskCreateRoom() {
  // Copies, so the stored relay changes only after the answer has parsed.
  std::string host = relay_host_;
  std::uint16_t port = relay_port_;
  if (!AskRelay(&window_, QString::fromUtf8("ﾙｰﾑ作成"), &host, &port)) return;
  SetRelay(host, port);
  std::string error;
  if (!CreateRoom(&error)) window_.ShowMessage(error, kCaption);
}

void NetPlay::AskJoinRoom() {
  QDialog dialog(&window_);
  dialog.setWindowTitle(QString::fromUtf8("ﾙｰﾑ参加"));
  auto* form = new QFormLayout(&dialog);
  auto* code = new QLineEdit(&dialog);
  code->setObjectName("code");
  code->setPlaceholderText("K7QD-M2XA");
  auto* relay = new QLineEdit(QString::fromStdString(RelayText()), &dialog);
  relay->setObjectName("relay");
  form->addRow(QString::fromUtf8("ｺｰﾄﾞ"), code);
  form->addRow(QString::fromUtf8("Relay"), relay);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  form->addRow(buttons);
  connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  if (dialog.exec() != QDialog::Accepted) return;
  // The code is checked before the relay, so with both wrong the message is about the code and the
  // stored relay stays as it was.
  std::uint64_t value = 0;
  std::string host;
  std::uint16_t port = 0;
  std::string error;
  if (!net::ParseRoomCode(code->text().toStdString(), &value)) {
    error = "a room's code is 8 letters such as K7QD-M2XA";
  } else if (!net::ParseRelay(relay->text().trimmed().toStdString(), &host, &port)) {
    error = "the relay wants HOST or HOST:PORT";
  } else {
    // Kept even if JoinRoom then fails, so the next dialog opens with this relay filled in.
    SetRelay(host, port);
    if (JoinRoom(value, &error)) return;
  }
  window_.ShowMessage(error, kCaption);
}

bool NetPlay::CreateRoom(std::string* error) {
  net::RendezvousSettings settings;
  settings.create = true;
  return Meet(settings, error);
}

bool NetPlay::JoinRoom(std::uint64_t code, std::string* error) {
  net::RendezvousSettings settings;
  settings.create = false;
  settings.code = code;
  return Meet(settings, error);
}

// The caller chooses only between creating and joining; the relay is filled in here. True means
// the meeting has started, not that the sides have met: a later failure reaches the player through
// StepMeeting's message.
bool NetPlay::Meet(const net::RendezvousSettings& wanted, std::string* error) {
  if (session_ || meeting_ || game_.controls.Timer1) {
    *error = "a bout or a connection is already under way";
    return false;
  }
  if (relay_host_.empty()) {
    *error = "a room needs its relay: --relay HOST[:PORT] or KARSTENELUMDRA_RELAY";
    return false;
  }
  net::RendezvousSettings settings = wanted;
  settings.relay_host = relay_host_;
  settings.relay_port = relay_port_;
  meeting_ = std::make_unique<net::Rendezvous>(settings);
  meeting_creates_ = settings.create;
  if (!meeting_->Start(error)) {
    // A meeting left in place would make Poll step it and the next Meet refuse.
    meeting_.reset();
    return false;
  }
  std::fprintf(stderr, "karstenelumdra: %s the relay at %s\n",
               settings.create ? "asking for a room from" : "joining through", RelayText().c_str());
  // Only this timer runs for a meeting; keep_alive_ starts with the session in Open.
  poll_.start(kMeetingPollMs);
  Refresh();
  return true;
}

void NetPlay::StepMeeting() {
  // Comparing before and after the step opens the box when the code first appears, not on each
  // poll while the room waits.
  const bool was_waiting = !RoomCode().isEmpty();
  meeting_->Step(0);
  if (!was_waiting && !RoomCode().isEmpty()) {
    std::fprintf(stderr, "karstenelumdra: room %s\n", RoomCode().toUtf8().constData());
    ShowRoomBox();
  }
  if (meeting_->state() == net::Rendezvous::State::Failed) {
    // Copied before the meeting goes. The message comes last, so events handled while it is up
    // find the meeting gone and the timer stopped.
    const std::string why = meeting_->Failure();
    meeting_.reset();
    CloseRoomBox();
    poll_.stop();
    Refresh();
    window_.ShowMessage(why, kCaption);
    return;
  }
  if (meeting_->state() != net::Rendezvous::State::Done) return;
  net::SessionSettings settings;
  settings.role = meeting_creates_ ? net::Role::Host : net::Role::Guest;
  settings.seed = window_.Seed();
  // The messages name the other side by the path the meeting found.
  const std::string where = net::AddressText(meeting_->Path());
  // Cuts the port off the text: "host:4000" gives "host". Searching from the end keeps colons
  // inside the address itself.
  settings.address = where.substr(0, where.rfind(':'));
  settings.port = meeting_->Path().port;
  // The session goes on over the meeting's own transport, so it must be taken out before the
  // meeting is reset.
  std::unique_ptr<net::Transport> transport = meeting_->TakeTransport();
  // Set before Open, whose Refresh already puts the path in the title.
  path_ = meeting_->Direct() ? Path::Direct : Path::Relay;
  std::fprintf(stderr, "karstenelumdra: %s %s\n", meeting_->Direct() ? "direct to" : "through the relay at",
               net::AddressText(meeting_->Path()).c_str());
  // Must go before Open: TitleSuffix and Poll look at the meeting first and would ignore the new
  // session.
  meeting_.reset();
  CloseRoomBox();
  std::string error;
  if (!Open(settings, &error, std::move(transport))) {
    path_ = Path::None;
    // A failed Open returns before touching the timers, so poll_ is still running at the meeting's
    // pace.
    poll_.stop();
    Refresh();
    window_.ShowMessage(error, kCaption);
  }
}

// The code in a box the player can select and copy, and a button that gives the room up.
void NetPlay::ShowRoomBox() {
  room_box_ = new QDialog(&window_);
  room_box_->setObjectName("room");
  room_box_->setWindowTitle(QString::fromUtf8("ﾙｰﾑ作成"));
  auto* layout = new QVBoxLayout(room_box_);
  layout->addWidget(
      new QLabel(QString::fromUtf8("ｺｰﾄﾞ (relay %1)").arg(QString::fromStdString(RelayText())), room_box_));
  room_code_ = new QLineEdit(RoomCode(), room_box_);
  room_code_->setObjectName("code");
  room_code_->setReadOnly(true);
  room_code_->selectAll();
  layout->addWidget(room_code_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, room_box_);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::rejected, this, [this] {
    meeting_.reset();
    CloseRoomBox();
    poll_.stop();
    Refresh();
  });
  // Shown without blocking, so the timer keeps stepping the meeting while the player passes the
  // code on.
  room_box_->show();
}

void NetPlay::CloseRoomBox() {
  // The joining side has no box, and the callers don't check.
  if (!room_box_) return;
  room_box_->hide();
  // The Cancel button's own signal can lead here, so deleting the box at once would destroy the
  // sender in the middle of its signal. room_code_ is a child of the box and goes with it.
  room_box_->deleteLater();
  room_box_ = nullptr;
  room_code_ = nullptr;
}

// The result tells only whether the session opened; a feed that fails is reported on stderr and
// dropped.
bool NetPlay::Host(const std::string& address, std::uint16_t port, std::string* error) {
  net::SessionSettings settings;
  settings.role = net::Role::Host;
  settings.address = address;
  settings.port = port;
  settings.seed = window_.Seed();
  if (!Open(settings, error)) return false;
  // Spectators watch on the next port; without it the players play on all the same.
  feed_ = std::make_unique<watch::Feed>();
  std::string why;
  // A session on port 5000 gives 5001. 65535 has no next port and would wrap, so it asks for 0, as
  // port 0 does.
  const std::uint16_t watch_port =
      port == 0 || port == 65535 ? 0 : static_cast<std::uint16_t>(session_->Port() + 1);
  if (feed_->Open(address, watch_port, &why)) {
    // The recorder is handed a plain pointer while feed_ keeps ownership, so Ended detaches it
    // before the feed is destroyed.
    kept_.Listen(feed_.get());
    std::fprintf(stderr, "karstenelumdra: spectators watch on UDP port %u\n", feed_->Port());
  } else {
    std::fprintf(stderr, "karstenelumdra: %s\n", why.c_str());
    feed_.reset();
  }
  return true;
}

// No seed is set here: the guest takes the host's in Welcomed.
bool NetPlay::Join(const std::string& host, std::uint16_t port, std::string* error) {
  net::SessionSettings settings;
  settings.role = net::Role::Guest;
  settings.address = host;
  settings.port = port;
  return Open(settings, error);
}

// The common end of Host, Join and a finished meeting. On failure no session is left behind, and
// the window and timers are untouched.
bool NetPlay::Open(const net::SessionSettings& settings, std::string* error,
                   std::unique_ptr<net::Transport> transport) {
  // A bout under way offline, or a session already open, comes first.
  if (session_ || game_.controls.Timer1) {
    *error = "a bout or a connection is already under way";
    return false;
  }
  net::SessionSettings with_delay = settings;
  // The delay from SetInputDelay replaces whatever the caller's settings hold.
  with_delay.input_delay = input_delay_;
  if (!transport) transport = std::make_unique<net::Link>(with_delay.link);
  session_ = std::make_unique<net::Session>(game_, random_, *this, with_delay, std::move(transport),
                                            std::make_unique<net::WallClock>());
  if (!session_->Open(error)) {
    session_.reset();
    return false;
  }
  // Player 0 is the host. The window gets this object as its online side, to send keys, Begin and
  // Choice to.
  window_.GoOnline(session_->Player() == 0 ? NetRole::Host : NetRole::Guest, *this);
  if (const int socket = session_->Descriptor(); socket >= 0) {
    datagrams_ = std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Read);
    connect(datagrams_.get(), &QSocketNotifier::activated, this, [this] { Poll(); });
  }
  // After a meeting the timer still runs at 20 ms; start also sets the new interval.
  poll_.start(kPollMs);
  keep_alive_.start();
  Refresh();
  return true;
}

// A meeting is dropped at once. A session is only told to leave, and session_ stays set until the
// cleanup posted by Ended has run.
void NetPlay::Leave() {
  if (meeting_) {
    meeting_.reset();
    CloseRoomBox();
    poll_.stop();
    Refresh();
  }
  if (session_) session_->Leave();
}

void NetPlay::Key(int code, bool down) {
  if (session_) session_->LocalKey(code, down);
}

void NetPlay::Begin() {
  if (session_) session_->Begin();
}

void NetPlay::Choice() {
  if (session_) session_->LocalChoice();
}

void NetPlay::Poll() {
  if (meeting_) {
    StepMeeting();
    // StepMeeting may have ended the meeting or turned it into a session; both ways have refreshed
    // already.
    if (meeting_) Refresh();
    return;
  }
  if (feed_) feed_->Service();
  if (!session_) return;
  window_.RunHandler([this] { session_->Update(0); });
  // Tested again because a message box inside Update runs an event loop, in which the cleanup
  // posted by Ended can reset session_.
  if (session_ && !session_->Over()) {
    Refresh();
    // Without a socket to wait on, the timer polls as before.
    if (datagrams_) poll_.start(std::clamp(session_->MsToWake(), 1, kMaxSleepMs));
  }
}

QString NetPlay::TitleSuffix() const {
  if (meeting_) {
    const QString code = RoomCode();
    return QString::fromUtf8(" — ﾈｯﾄ %1P, ").arg(meeting_creates_ ? 1 : 2) +
           (code.isEmpty() ? QString::fromUtf8(meeting_creates_ ? "asking the relay" : "joining")
                           : "room " + code);
  }
  // A session that is over lingers until its cleanup but no longer shows in the title.
  if (!session_ || session_->Over()) return {};
  QString state;
  switch (session_->phase()) {
    case net::Session::Phase::Connecting:
    case net::Session::Phase::Settling:
      // The host shows its port while it waits, as the guest needs it to connect.
      state = session_->Player() == 0 ? QString("port %1").arg(session_->Port())
                                      : QString::fromUtf8("connecting");
      break;
    default:
      state =
          session_->Waiting() ? QString::fromUtf8("waiting") : QString("%1 ms").arg(session_->RoundTripMs());
      break;
  }
  const QString path = path_ == Path::Direct ? ", direct" : path_ == Path::Relay ? ", relay" : "";
  // Player 1 at 48 ms through a relay reads " — ﾈｯﾄ 2P, 48 ms, relay".
  return QString::fromUtf8(" — ﾈｯﾄ %1P, ").arg(session_->Player() + 1) + state + path;
}

void NetPlay::Refresh() {
  const QString suffix = TitleSuffix();
  // Poll comes here after nearly every step, so the window's title is touched only when the text
  // has changed.
  if (suffix != last_suffix_) {
    last_suffix_ = suffix;
    window_.ShowNetTitle(suffix);
  }
  const bool open = (session_ && !session_->Over()) || meeting_;
  if (host_item_) {
    host_item_->setEnabled(!open);
    join_item_->setEnabled(!open);
    create_room_item_->setEnabled(!open);
    join_room_item_->setEnabled(!open);
    leave_item_->setEnabled(open);
  }
  window_.Sync(game_.controls);
}

void NetPlay::Status(const std::string& line) {
  std::fprintf(stderr, "karstenelumdra: %s\n", line.c_str());
}

void NetPlay::Welcomed(std::uint64_t seed) {
  // The guest's stage is drawn again, from the host's seed.
  random_.SetState(seed);
  std::string error;
  window_.Restart(&error);
}

// The session's ticks sound as they run, guessed or not; the player keeps
// each sound once and stops one a correction takes away.
void NetPlay::BoutStarting() {
  window_.Sound().NewBout();
  kept_.BoutStarting(game_, random_.State(), window_.Seed(), session_->NextTick());
}

void NetPlay::BoutStarted(std::uint32_t bout, std::uint32_t select_ticks) {
  kept_.BoutStarted(game_, bout, select_ticks);
}

// With AfterTick this shows the sound player the same game state on both sides of a tick.
void NetPlay::BeforeTick(std::int64_t, bool) {
  window_.Sound().BeforeTick(game_.s);
}

void NetPlay::AfterTick(std::int64_t tick, const net::TickInput& p1, const net::TickInput& p2, bool replay) {
  window_.Sound().AfterTick(tick, game_.s, replay);
  // The recorder is not told that a tick is a replay; it gets the tick's number with the inputs
  // each time it runs.
  kept_.AfterTick(tick, p1, p2);
}

void NetPlay::Confirmed(std::int64_t tick) {
  window_.Sound().Confirmed(tick);
  // NextTick() - 1 is the last tick run, which the game and generator now stand at; the confirmed
  // tick can lie behind it, say 117 against 120. The recorder is called first, so it keeps up even
  // without a keep_, and calling an empty std::function would throw.
  if (kept_.Confirmed(game_, random_.State(), tick, session_->NextTick() - 1) && keep_) keep_(kept_.Last());
}

void NetPlay::BoutOver(bool) {
  // The end of a bout can complete its recording as well, so the same hand-over is made here with
  // the session's confirmed tick.
  if (kept_.BoutOver(game_, random_.State(), session_->ConfirmedTick(), session_->NextTick() - 1) && keep_) {
    keep_(kept_.Last());
  }
  Refresh();
}

void NetPlay::Ended(net::Ending ending, const std::string& why) {
  std::fprintf(stderr, "karstenelumdra: %s\n", why.c_str());
  // The socket is closed by now: nothing more to wait on.
  if (datagrams_) datagrams_->setEnabled(false);
  // The session is let go once its Update has returned; the game stays offline.
  QTimer::singleShot(0, this, [this, ending, why] {
    // The notifier goes before the session whose socket it watches.
    datagrams_.reset();
    session_.reset();
    path_ = Path::None;
    // Detached first, so the recorder is not left with a pointer to a destroyed feed.
    kept_.Listen(nullptr);
    feed_.reset();
    poll_.stop();
    keep_alive_.stop();
    window_.GoOffline();
    Refresh();
    // Leaving needs no message box; the reason has gone to stderr in any case. The box comes last,
    // when everything is already down.
    if (ending != net::Ending::Left) window_.ShowMessage(why, kCaption);
  });
}

}  // namespace knl
