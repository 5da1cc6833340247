/*
 * Checks the lookup of built-in resources and their replacement for the length of a scope. A
 * ScopedResources puts a whole set of tables in force, and the Windows-style calls, the texts and
 * the dialog templates are then all answered from that set until the scope ends. The icon test
 * reads the built-in tables, so it needs no scope of its own.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <set>

#include "platform/system/resources.h"
#include "platform/window/icon.h"

namespace {

const unsigned char kBytes[] = {1, 2, 3};
const BinaryResource kBinaries[] = {{"BINARY", 7, kBytes, sizeof kBytes}};
const CatalogueText kTexts[] = {{5, "five"}};
// The two empty tables matter: dialog 102 is built in, yet must not be found while this set is in
// force, which shows that nothing falls through to the built-in tables.
const ProgramResources kReplacement{kBinaries, kTexts, {}, {}};

}  // namespace

TEST(Resources, ReplacementTableIsFoundByTypeAndIdentifier) {
    ScopedResources scope(kReplacement);
    const HRSRC found = FindResourceA(nullptr, 7, "BINARY");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(SizeofResource(nullptr, found), 3u);
    // Compared by address: the caller gets the table's own bytes, not a copy.
    EXPECT_EQ(LockResource(LoadResource(nullptr, found)), kBytes);
    EXPECT_EQ(FindResourceA(nullptr, 7, "TEXT"), nullptr);
    EXPECT_EQ(FindResourceA(nullptr, 8, "BINARY"), nullptr);
    EXPECT_EQ(SizeofResource(nullptr, nullptr), 0u);
    EXPECT_EQ(LoadCatalogueText(5), "five");
    EXPECT_EQ(LoadCatalogueText(6), "");
    EXPECT_EQ(FindDialogTemplate(102), nullptr);
}

TEST(Resources, BuiltInTablesAreBackOutsideTheScope) {
    { ScopedResources scope(kReplacement); }
    EXPECT_NE(FindDialogTemplate(102), nullptr);
    EXPECT_EQ(LoadCatalogueText(5), "");
}

TEST(Resources, ProgramIconHasA32And16PixelImageOfAtMostSixteenColours) {
    const IconResource* resource = FindIconResource(128);
    ASSERT_NE(resource, nullptr);
    const QImage large = QPixmap(resource->large).toImage();
    const QImage small = QPixmap(resource->small).toImage();
    EXPECT_EQ(large.size(), QSize(32, 32));
    EXPECT_EQ(small.size(), QSize(16, 16));
    for (const QImage* image : {&large, &small}) {
        // A fresh set for each image, so the limit holds for each alone. Values include alpha, so
        // a transparent pixel counts as a colour too.
        std::set<QRgb> colours;
        for (int y = 0; y < image->height(); ++y) {
            for (int x = 0; x < image->width(); ++x) {
                colours.insert(image->pixel(x, y));
            }
        }
        EXPECT_LE(colours.size(), 16u);
        EXPECT_GE(colours.size(), 4u) << "an icon of a few colours, not a blank";
    }
    EXPECT_FALSE(LoadIconA(128).isNull());
    EXPECT_TRUE(LoadIconA(129).isNull());
}
