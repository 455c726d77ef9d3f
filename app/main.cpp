// KARSTEneLUMDRA: the window starts the game from the sprite sheet in the
// current folder and runs it until the window is closed or the game quits.
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <string>

#include "app/display_check.h"
#include "app/window.h"
#include "engine/game.h"

namespace {

// For the tests only: KNL_TEST_QUIT_MS=N accepts any open message box and ends
// the program N milliseconds after it started.
void ArmTestQuit() {
  bool ok = false;
  const int ms = qEnvironmentVariableIntValue("KNL_TEST_QUIT_MS", &ok);
  if (!ok || ms < 0) return;
  QTimer::singleShot(ms, qApp, [] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) box->accept();
    }
    QCoreApplication::quit();
  });
}

}  // namespace

int main(int argc, char** argv) {
  knl::DisplayCheck display;
  if (!display.Reachable()) {
    std::fprintf(stderr, "karstenelumdra: %s\n", display.Reason().c_str());
    return 1;
  }
  QApplication app(argc, argv);
  display.Release();
  ArmTestQuit();
  knl::FrmKNL window;
  std::string error;
  if (!window.Load(knl::kSheetFile, &error)) {
    std::fprintf(stderr, "karstenelumdra: %s\n", error.c_str());
    return 1;
  }
  return app.exec();
}
