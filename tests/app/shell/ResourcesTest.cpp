/*
 * Checks that the bundled font folder is found, that an unknown folder yields nothing, and that
 * registered faces with a PostScript name resolve to their own family, not a substitute.
 */
#include "annotation/TextStyle.h"
#include "shell/Resources.h"

#include <QFileInfo>
#include <QFontInfo>

#include <gtest/gtest.h>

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
        EXPECT_EQ(QFontInfo(style.qFont(20)).family(), face.name);
    }
}
