/*
 * Checks how a resource folder's path is picked from where the program runs, in a temporary tree
 * of source, build and installed folders, then that the bundled fonts really load under the names
 * the text styles use.
 */
#include "app/base/Resources.h"
#include "core/annotation/TextStyle.h"

#include <QDir>
#include <QFileInfo>
#include <QFontInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(Resources, AnInstalledCopyNeverReachesIntoTheSourceTree) {
    QTemporaryDir root;
    const QString source = root.filePath("source/resources");
    QDir().mkpath(source + "/icons");
    const QString build = root.filePath("build");
    QDir().mkpath(build + "/src");
    QDir().mkpath(root.filePath("opt/kelvane/bin"));
    // Run from the build tree: the source tree's files.
    EXPECT_EQ(Resources::folderFor("icons", build + "/src", build, source), source + "/icons");
    // Installed, with its own files missing: none, whatever a source tree holds.
    EXPECT_EQ(Resources::folderFor("icons", root.filePath("opt/kelvane/bin"), build, source),
              std::nullopt);
    // This folder's name begins with the build folder's, so comparing the paths as bare strings
    // would wrongly take it for a part of the build tree.
    EXPECT_EQ(Resources::folderFor("icons", root.filePath("build-other/src"), build, source),
              std::nullopt);
    // Installed with its files: those.
    QDir().mkpath(root.filePath("opt/kelvane/share/kelvane/icons"));
    EXPECT_EQ(Resources::folderFor("icons", root.filePath("opt/kelvane/bin"), build, source),
              root.filePath("opt/kelvane/share/kelvane/icons"));
}

TEST(Resources, BundledFontsAreFoundAndRegistered) {
    const auto fonts = Resources::folder("fonts");
    ASSERT_TRUE(fonts);
    EXPECT_TRUE(QFileInfo::exists(*fonts + "/Anton-Regular.ttf"));
    EXPECT_EQ(Resources::folder("no-such-folder"), std::nullopt);

    TextStyle::registerBundledFonts(fonts);
    for (const FontFace& face : TextStyle::fonts) {
        if (!face.postScript) continue;
        TextStyle style;
        style.font = face.postScript;
        // QFontInfo tells which font was matched, where QFont would repeat the name asked for, so
        // a face that failed to register shows here.
        EXPECT_EQ(QFontInfo(style.qFont(20)).family(), face.name);
    }
}
