// The windows' tests run in one application, on Qt's offscreen platform: no display needed.
#include <gtest/gtest.h>

#include "ui/application.h"

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  ::testing::InitGoogleTest(&argc, argv);
  mxq::Application application(argc, argv);
  application.SetTitle("TORV");
  return RUN_ALL_TESTS();
}
