// The bare window of bare_window.cpp with the game's menu bar above its client
// area: beside it, what a menu bar alone costs the start-up (its fonts and
// styles), so the game's own share of the rest shows.
//   QT_QPA_PLATFORM=offscreen /usr/bin/time -v bench/bare_menu_window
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
  for (const char* caption : {"ｹﾞｰﾑ", "ｺﾝﾋﾟｭｰﾀ", "ﾌﾟﾚｲﾔｰ1", "ﾌﾟﾚｲﾔｰ2", "ﾈｯﾄ", "ﾘﾌﾟﾚｲ"})
    window.menuBar()->addMenu(QString::fromUtf8(caption))->addAction(QString::fromUtf8(caption));
  auto* client = new QWidget(&window);
  client->setFixedSize(640, 400);
  window.setCentralWidget(client);
  window.show();
  return app.exec();
}
