// The main of every window test program: the offscreen platform unless the
// caller chose another, and a private runtime folder where the session has
// none, so that the toolkit does not warn about it in every run. Beside it,
// the bounded wait of the tests that run windows against each other.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>

namespace knl::test {

// Runs the event loop until `done` or timeout_ms, accepting every message box
// on the way (its text into *messages); whether `done` came.
inline bool Wait(int timeout_ms, const std::function<bool()>& done, QStringList* messages = nullptr) {
  QElapsedTimer clock;
  clock.start();
  QTimer boxes;
  QObject::connect(&boxes, &QTimer::timeout, [messages] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
        if (messages) messages->append(box->text());
        box->accept();
      }
    }
  });
  boxes.start(20);
  while (!done() && clock.elapsed() < timeout_ms) QApplication::processEvents(QEventLoop::AllEvents, 5);
  return done();
}

inline int RunWindowTests(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The window's sound goes nowhere, on a machine with speakers or without.
  if (!qEnvironmentVariableIsSet("SDL_AUDIODRIVER")) qputenv("SDL_AUDIODRIVER", "dummy");
  QTemporaryDir runtime;  // made private to its owner, as the toolkit wants it
  if (!qEnvironmentVariableIsSet("XDG_RUNTIME_DIR") && runtime.isValid())
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

}  // namespace knl::test
