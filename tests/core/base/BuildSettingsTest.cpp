#include "base/BuildSettings.h"

#include <gtest/gtest.h>

TEST(BuildSettings, EnvironmentOverridesTheBuiltInValue) {
    qunsetenv("KELVANE_WEBSITE");
    EXPECT_EQ(BuildSettings::webSite(), QStringLiteral("https://kelvane.app"));
    qputenv("KELVANE_WEBSITE", "http://127.0.0.1:8080");
    EXPECT_EQ(BuildSettings::webSite(), QStringLiteral("http://127.0.0.1:8080"));
    qputenv("KELVANE_WEBSITE", "");  // an empty override means "not set"
    EXPECT_EQ(BuildSettings::webSite(), QStringLiteral("https://kelvane.app"));
    qunsetenv("KELVANE_WEBSITE");
    EXPECT_EQ(BuildSettings::platformWord(), QStringLiteral("linux"));
}
