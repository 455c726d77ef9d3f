// The main of every window test program: the offscreen platform unless the
// caller chose another, and a private runtime folder where the session has
// none, so that the toolkit does not warn about it in every run.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

namespace knl::test {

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
