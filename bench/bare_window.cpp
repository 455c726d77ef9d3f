// The yardstick for the game's start-up: a bare Qt window with the game's
// menu bar over a 640 x 400 client area and nothing else, ending at the first
// turn of its event loop. Timed as whole processes beside
// `karstenelumdra --quit-after-ms 0`, on the offscreen platform:
//   QT_QPA_PLATFORM=offscreen /usr/bin/time -v build/bench/bare_window
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QTimer>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
  QMainWindow window;
  window.menuBar()->setNativeMenuBar(false);
  for (const char* caption : {"ｹﾞｰﾑ", "ｺﾝﾋﾟｭｰﾀ", "ﾌﾟﾚｲﾔｰ1", "ﾌﾟﾚｲﾔｰ2", "ﾈｯﾄ"})
    window.menuBar()->addMenu(QString::fromUtf8(caption))->addAction(QString::fromUtf8(caption));
  auto* client = new QWidget(&window);
  client->setFixedSize(640, 400);
  window.setCentralWidget(client);
  window.show();
  return app.exec();
}
