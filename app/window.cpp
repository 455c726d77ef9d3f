#include "app/window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QThread>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <utility>

#include "app/close_request.h"
#include "app/icon.h"
#include "app/key_settings_dialog.h"
#include "app/key_settings_file.h"
#include "app/screen_view.h"
#include "app/sound_out.h"
#include "app/startup_preload.h"
#include "app/taskbar_hint.h"
#include "engine/fight.h"
#include "engine/keyboard.h"
#include "engine/match.h"
#include "engine/menus.h"
#include "engine/select.h"
#include "engine/startup.h"

namespace knl {
namespace {

constexpr const char* kComCaptions[4] = {"なし", "1P", "2P", "ｳｫｯﾁ"};
constexpr const char* kCharaCaptions[3] = {"KOTETHU", "MYU", "ZAN"};
// Said when the sheet is not where the game was started: how to start it properly.
constexpr const char* kHowToStart =
    "; start the game with \"make play\" in its source folder, or with the installed "
    "\"karstenelumdra\" launcher";

QString Text(const std::string& utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

void SetRunning(QTimer& timer, bool on) {
  if (on && !timer.isActive()) timer.start();
  if (!on && timer.isActive()) timer.stop();
}

}  // namespace

FrmKNL::FrmKNL(PadStart start_pads)
    : game_(random_, *this), sound_(std::make_unique<SoundOut>()), pads_(route_.MutablePads(), start_pads) {
  clock_.start();
  setWindowTitle(QString::fromUtf8(kCaption));
  // A fixed border with minimise and close buttons only.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);

  main_ = new ScreenView(game_.v.Main, this);
  main_->setFixedSize(kScreenWidth, kScreenHeight);
  setCentralWidget(main_);
  BuildMenus();
  route_.SendTo(static_cast<KeySink*>(this));  // offline keys through the replays' record
  // The window is exactly the menu bar over the 640 x 400 client area.
  layout()->setSizeConstraint(QLayout::SetFixedSize);

  for (QTimer* timer : {&timer1_, &timer2_}) {
    timer->setInterval(kTickMs);
    timer->setTimerType(Qt::PreciseTimer);
  }
  connect(&timer1_, &QTimer::timeout, this, [this] {
    Run([this] {
      sound_->BeforeTick(game_.s);
      hearing_ = true;
      if (replays_) {
        replays_->FightTick();  // the bout's tick, or a replay's
      } else {
        Timer1Tick(game_);
      }
      HearTick();  // unless a result's box heard it before it opened
    });
  });
  connect(&timer2_, &QTimer::timeout, this, [this] { Run([this] { Timer2Tick(game_); }); });

  Sync(game_.controls);
  scan_codes_ = PlatformScanCodes(QGuiApplication::platformName());
  close_request_ = std::make_unique<CloseRequestWatch>(*this, [this] { close(); });
  // The game sees every key, whichever of the window's widgets has the focus.
  qApp->installEventFilter(this);
}

FrmKNL::~FrmKNL() {
  qApp->removeEventFilter(this);
  closing_ = true;
}

void FrmKNL::UseReplays(ReplaySide* replays) {
  replays_ = replays;
  ShowTitle();
}

template <std::size_t N>
void FrmKNL::AddItems(QMenu* menu, const char* const (&captions)[N], QAction* (&items)[N],
                      void (*click)(Game&, int)) {
  for (std::size_t i = 0; i < N; ++i) {
    const int n = static_cast<int>(i);
    items[i] = menu->addAction(QString::fromUtf8(captions[i]));
    items[i]->setCheckable(true);
    // The toolkit toggles a checkable item on its own; the marks follow the game's controls.
    connect(items[i], &QAction::triggered, this, [this, click, n] {
      Run([this, click, n] { click(game_, n); });
      sound_->Click();
      Sync(game_.controls);
      if (online_) online_->Choice();
    });
  }
}

void FrmKNL::BuildMenus() {
  QMenuBar* bar = menuBar();
  bar->setNativeMenuBar(false);  // the bar belongs to the window, above the client area

  game_menu_ = bar->addMenu(QString::fromUtf8("ｹﾞｰﾑ"));
  begin_ = game_menu_->addAction(QString::fromUtf8("ｽﾀｰﾄ"));
  begin_->setShortcut(QKeySequence(Qt::Key_F2));
  connect(begin_, &QAction::triggered, this, [this] {
    sound_->NewBout();
    Run([this] {
      if (online_) {
        online_->Begin();
      } else {
        if (game_.controls.begin && replays_) replays_->BoutBeginning();
        ClickBegin(game_);
      }
    });
  });
  sound_item_ = game_menu_->addAction(QString::fromUtf8("音"));
  sound_item_->setShortcut(QKeySequence(Qt::Key_F3));
  sound_item_->setCheckable(true);
  sound_item_->setChecked(true);
  connect(sound_item_, &QAction::toggled, this, [this](bool on) { sound_->SetOn(on); });
  keys_ = game_menu_->addAction(QString::fromUtf8("ｷｰ設定..."));
  connect(keys_, &QAction::triggered, this, [this] { OpenKeySettings(); });
  end_ = game_menu_->addAction(QString::fromUtf8("終了"));
  end_->setShortcut(QKeySequence(Qt::Key_F4));
  connect(end_, &QAction::triggered, this, [this] { Run([this] { ClickEnd(game_); }); });

  setc_ = bar->addMenu(QString::fromUtf8("ｺﾝﾋﾟｭｰﾀ"));
  AddItems(setc_, kComCaptions, com_, ClickCom);
  setp1_ = bar->addMenu(QString::fromUtf8("ﾌﾟﾚｲﾔｰ1"));
  AddItems(setp1_, kCharaCaptions, player1_, ClickPlayer1);
  setp2_ = bar->addMenu(QString::fromUtf8("ﾌﾟﾚｲﾔｰ2"));
  AddItems(setp2_, kCharaCaptions, player2_, ClickPlayer2);
  // An open menu takes the keyboard: a key let go there never reaches the game.
  for (QMenu* menu : {game_menu_, setc_, setp1_, setp2_})
    connect(menu, &QMenu::aboutToShow, this, [this] { ReleaseHeldKeys(); });
}

bool FrmKNL::Load(const std::string& sheet_file, std::string* error) {
  StartupPreload made(sheet_file);
  return Load(made, error);
}

bool FrmKNL::Load(StartupPreload& preload, std::string* error) {
  BeginHandler();
  seed_ = static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
  random_ = SplitMixRandom(seed_);
  // The game starts on its surfaces while the font configuration the menu
  // bar needs may still be being read; the window then shows the first frame.
  std::string reason;
  sheet_file_ = preload.SheetFile();
  Surfaces made;
  const bool started = preload.Take(&made, &reason);
  if (started) Startup(game_, std::move(made));
  KeepOutOfTaskBar(*this);
  preload.AwaitFonts();  // the menu bar measures its titles as it is shown
  show();
  KeepOutOfTaskBar(*this);
  adjustSize();
  Centre();
  if (!started) {
    const QFileInfo sheet(Text(sheet_file_));
    if (!sheet.exists()) reason += " in " + sheet.absolutePath().toStdString() + kHowToStart;
    if (error) *error = reason;
    QMessageBox::critical(this, QString::fromUtf8(kCaption), Text(reason));
    return false;
  }
  EndHandler();
  // The icon, the sound device and the pads come in the event loop's second
  // turn, once the first has shown the window: the image plugins, the sound
  // synthesis and SDL would hold it up.
  QTimer::singleShot(0, this, [this] { QTimer::singleShot(0, this, [this] { AfterFirstFrame(); }); });
  return true;
}

void FrmKNL::AfterFirstFrame() {
  setWindowIcon(WindowIcon());
  sound_->Open();
  pads_.Start();
}

bool FrmKNL::Restart(std::string* error) {
  BeginHandler();
  seed_ = random_.State();  // the stage is drawn from here
  const bool ok = Startup(game_, sheet_file_, error);
  main_->update();
  return ok;
}

void FrmKNL::Centre() {
  const QRect screen_area = screen()->geometry();
  const QRect outer = frameGeometry();
  move(screen_area.x() + (screen_area.width() - outer.width()) / 2,
       screen_area.y() + (screen_area.height() - outer.height()) / 2);
}

void FrmKNL::BeginHandler() {
  flash_.BeginHandler();
}

void FrmKNL::EndHandler() {
  if (flash_.PresentsInHandler() == 0) main_->repaint();
}

template <typename Handler>
void FrmKNL::Run(Handler handler) {
  BeginHandler();
  handler();
  EndHandler();
}

void FrmKNL::Key(int code, bool down) {
  if (replays_) {
    if (replays_->Playing()) return;  // a replay plays its own keys
    replays_->Key(code, down);
  }
  if (down) {
    knl::KeyDown(game_.s, code);
  } else {
    knl::KeyUp(game_.s, code);
  }
}

void FrmKNL::UseKeySettings(const std::string& file) {
  keys_file_ = file;
  std::string warning;
  const KeyBindings bindings = LoadKeySettings(file, &warning);
  if (!warning.empty()) std::fprintf(stderr, "karstenelumdra: %s\n", warning.c_str());
  SetBindings(bindings);
}

void FrmKNL::OpenKeySettings() {
  ReleaseHeldKeys();
  KeySettingsDialog dialog(route_.Bindings(), scan_codes_, this);
  route_.MutablePads().Watch(
      [&dialog](int player, PadButton button) { return dialog.PadPressed(player, button); });
  const bool ok = dialog.exec() == QDialog::Accepted;
  route_.MutablePads().Watch(nullptr);
  if (!ok || closing_) return;
  SetBindings(dialog.Bindings());
  std::string error;
  if (!keys_file_.empty() && !SaveKeySettings(keys_file_, route_.Bindings(), &error))
    std::fprintf(stderr, "karstenelumdra: %s\n", error.c_str());
}

// Run every few milliseconds for the network: the screen is drawn again only
// when the handler changed it without presenting.
void FrmKNL::RunHandler(const std::function<void()>& handler) {
  const std::uint64_t blits = game_.v.Main.BlitCount();
  BeginHandler();
  handler();
  if (flash_.PresentsInHandler() == 0 && game_.v.Main.BlitCount() != blits) main_->repaint();
}

void FrmKNL::Present() {
  main_->repaint();
  const double hold_ms = flash_.Present(static_cast<double>(clock_.nsecsElapsed()) / 1e6);
  if (hold_ms > 0) QThread::usleep(static_cast<unsigned long>(hold_ms * 1000));
}

void FrmKNL::GoOnline(NetRole role, OnlineSide& side) {
  role_ = role;
  online_ = &side;
  route_.SendTo(&side);
  Sync(game_.controls);
}

void FrmKNL::GoOffline() {
  role_ = NetRole::Offline;
  online_ = nullptr;
  route_.SendTo(static_cast<KeySink*>(this));
  net_title_.clear();
  Sync(game_.controls);
  ShowTitle();
}

void FrmKNL::Sync(const Controls& controls) {
  // While connected the session runs the fight ticks; each side sets only
  // its own fighter, and the host alone the computer and begin.
  const bool guest = role_ == NetRole::Guest;
  const bool host = role_ == NetRole::Host;
  SetRunning(timer1_, controls.Timer1 && !closing_ && role_ == NetRole::Offline &&
                          !(replays_ && replays_->Spectating()));
  SetRunning(timer2_, controls.Timer2 && !closing_);
  begin_->setEnabled(controls.begin && !guest);
  setc_->menuAction()->setEnabled(controls.setc && !guest);
  setp1_->menuAction()->setEnabled(controls.setp1 && !guest);
  setp2_->menuAction()->setEnabled(controls.setp2 && !host);
  for (int n = 0; n < 4; ++n) com_[n]->setChecked(controls.com[n]);
  for (int n = 0; n < 3; ++n) {
    player1_[n]->setChecked(controls.player1[n]);
    player2_[n]->setChecked(controls.player2[n]);
  }
}

void FrmKNL::HearTick() {
  if (!hearing_) return;
  hearing_ = false;
  sound_->AfterTick(++ticks_, game_.s, false);
  sound_->Confirmed(ticks_);
}

void FrmKNL::ShowMessage(const std::string& text, const std::string& title) {
  HearTick();  // the knock-out sounds as the result's box opens
  if (closing_) return;
  // The box takes the keyboard: keys let go while it is open stay up for the game.
  ReleaseHeldKeys();
  QMessageBox box(QMessageBox::NoIcon, Text(title), Text(text), QMessageBox::Ok, this);
  box.exec();
  flash_.BeginHandler();
}

void FrmKNL::Quit() {
  close();
}

void FrmKNL::closeEvent(QCloseEvent* event) {
  // Whatever is open, a result message included, the program ends here.
  closing_ = true;
  timer1_.stop();
  timer2_.stop();
  event->accept();
  // exit, not quit: it also ends the loop of a box open before the main loop runs.
  QCoreApplication::exit(0);
}

bool FrmKNL::eventFilter(QObject* watched, QEvent* event) {
  const bool press = event->type() == QEvent::KeyPress;
  if (!press && event->type() != QEvent::KeyRelease) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget || widget->window() != this) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  if (replays_ && replays_->Playing() && !key->isAutoRepeat() && replays_->Control(key->key(), press))
    return true;
  // The key by its place; the route's bindings say which move it plays.
  const PhysicalKey place = PhysicalKeyOf(*key, scan_codes_);
  if (route_.Bindings().CodeOf(place) == 0) return false;
  // A held key repeats its key-down, as the game's rules expect; the release
  // the toolkit pairs with each repeat is no key-up.
  if (press) {
    route_.KeyPressed(place);
  } else if (!key->isAutoRepeat()) {
    route_.KeyReleased(place);
  }
  // Taken here, so it does not travel on to the parent widgets as well.
  return true;
}

void FrmKNL::ShowNetTitle(const QString& suffix) {
  net_title_ = suffix;
  ShowTitle();
}

void FrmKNL::ShowTitle() {
  setWindowTitle(Text(pad_caption_) + net_title_ + (replays_ ? replays_->TitleSuffix() : QString()));
}

void FrmKNL::PadsChanged(const std::string& caption) {
  pad_caption_ = caption;
  ShowTitle();
}

void FrmKNL::StartPressed() {
  // Only where F2 would start a bout: not past an open box or menu.
  if (begin_->isEnabled() && !QApplication::activeModalWidget() && !QApplication::activePopupWidget())
    begin_->trigger();
}

void FrmKNL::changeEvent(QEvent* event) {
  // Another window took the keyboard, or the window went to the task bar.
  const bool deactivated = event->type() == QEvent::ActivationChange && !isActiveWindow();
  const bool minimised = event->type() == QEvent::WindowStateChange && isMinimized();
  if (deactivated || minimised) ReleaseHeldKeys();
  QMainWindow::changeEvent(event);
}

}  // namespace knl
