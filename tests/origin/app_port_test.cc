#include "cabinet/origin/app_port.h"

#include <gtest/gtest.h>

namespace cabinet::origin {
namespace {

// Golden values: these ports may never change. A player's localStorage,
// IndexedDB and cookies live under http://127.0.0.1:PORT, so another port for
// the same app id would leave every save behind.
TEST(AppPort, KnownAppIdsKeepTheirPorts) {
  EXPECT_EQ(defaultPortForAppId("org.cabinet.Demo"), 29740);
  EXPECT_EQ(defaultPortForAppId("org.cabinet.StarCatcher"), 20273);  // the bundled game
  EXPECT_EQ(defaultPortForAppId("com.example.Game"), 24386);
}

}  // namespace
}  // namespace cabinet::origin
