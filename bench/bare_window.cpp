// The yardstick for the game's start-up: a bare Qt window, a 640 x 400 client
// area and nothing else (no menu bar), ending at the first turn of its event
// loop. Timed as whole processes beside `karstenelumdra --quit-after-ms 0`, on
// the offscreen platform, from the build folder (where the game finds its sheet):
//   QT_QPA_PLATFORM=offscreen /usr/bin/time -v bench/bare_window
#include <QApplication>
#include <QMainWindow>
#include <QTimer>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
  QMainWindow window;
  auto* client = new QWidget(&window);
  client->setFixedSize(640, 400);
  window.setCentralWidget(client);
  window.show();
  return app.exec();
}
