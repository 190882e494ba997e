#include "core/base/BuildSettings.h"

#include <gtest/gtest.h>

TEST(BuildSettings, EnvironmentOverridesTheBuiltInValue) {
    qunsetenv("KELVANE_WEBSITE");
    EXPECT_EQ(BuildSettings::webSite(), QStringLiteral("https://kelvane.app"));
    qputenv("KELVANE_WEBSITE", "http://127.0.0.1:8080");
    EXPECT_EQ(BuildSettings::webSite(), QStringLiteral("http://127.0.0.1:8080"));
    // Only web addresses: the desktop's opener would run or open anything else.
    for (const char* other : {"file:///etc/passwd", "javascript:alert(1)", "/usr/bin/xterm",
                              "ftp://example.com/", "https://", "smb://host/share"}) {
        qputenv("KELVANE_WEBSITE", other);
        EXPECT_EQ(BuildSettings::webSite(), QStringLiteral("https://kelvane.app")) << other;
    }
    qputenv("KELVANE_WEBSITE", "HTTPS://kelvane.example/");
    EXPECT_EQ(BuildSettings::webSite(), QStringLiteral("HTTPS://kelvane.example/"));
    qputenv("KELVANE_WEBSITE", "");  // an empty override means "not set"
    EXPECT_EQ(BuildSettings::webSite(), QStringLiteral("https://kelvane.app"));
    qunsetenv("KELVANE_WEBSITE");
    EXPECT_EQ(BuildSettings::platformWord(), QStringLiteral("linux"));
}

// An installed program never takes its release key from the environment: whoever could set it
// could have the updater install anything they signed. Builds for tests do, for the update tests.
TEST(BuildSettings, TheReleaseKeyComesFromTheEnvironmentOnlyInBuildsForTests) {
    const QString builtIn = QString::fromUtf8(BuildSettings::ReleaseKey.fallback);
    qputenv("KELVANE_RELEASE_KEY", "-----BEGIN PUBLIC KEY-----\nsomeone else's\n");
    EXPECT_EQ(BuildSettings::releaseKey(false), builtIn);
    EXPECT_EQ(BuildSettings::releaseKey(true), "-----BEGIN PUBLIC KEY-----\nsomeone else's\n");
    EXPECT_EQ(BuildSettings::releaseKey(), BuildSettings::releaseKeyFromEnvironment()
                                               ? BuildSettings::releaseKey(true)
                                               : builtIn);
    qunsetenv("KELVANE_RELEASE_KEY");
    EXPECT_EQ(BuildSettings::releaseKey(true), builtIn);
}
