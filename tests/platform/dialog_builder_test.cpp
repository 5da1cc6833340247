/*
 * Checks how dialog units become pixels, how a dialog is built from a constant template, and how
 * an icon is centred. The parameter rows fix the arithmetic with given base units. The template
 * tests instead take the base units from the template's font and convert the expected rectangles
 * with them, so they hold whatever face the machine supplies.
 */
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "platform/window/dialog_builder.h"
#include "platform/window/icon.h"

namespace {

// The what text becomes part of the test's name, so it must be unique and made of letters, digits
// and underscores.
struct UnitsRow {
    const char* what;
    QRect dialogUnits;
    DialogBaseUnits base;
    QRect pixels;
};

class DialogUnits : public ::testing::TestWithParam<UnitsRow> {};

TEST_P(DialogUnits, ConvertWithTheFontsBaseUnits) {
    EXPECT_EQ(DialogUnitsToPixels(GetParam().dialogUnits, GetParam().base), GetParam().pixels);
}

// In the first row 102 * 6 / 4 = 153 and 48 * 13 / 8 = 78, while 23 * 13 / 8 = 37.4 gives 37. In
// the second 1 * 6 / 4 = 1.5 gives 2, and in the third 258 * 7 / 4 = 451.5 gives 452.
INSTANTIATE_TEST_SUITE_P(
    Rows, DialogUnits,
    ::testing::Values(
        // A quarter of the average width across, an eighth of the height down.
        UnitsRow{"classic_6x13", QRect(102, 48, 52, 23), {6, 13}, QRect(153, 78, 78, 37)},
        UnitsRow{"rounds_halves_up", QRect(1, 1, 2, 4), {6, 12}, QRect(2, 2, 3, 6)},
        UnitsRow{"origin", QRect(0, 0, 258, 83), {7, 14}, QRect(0, 0, 452, 145)}),
    [](const auto& info) { return std::string(info.param.what); });

// Control 12 differs from 11 by lacking WS_VISIBLE and the default style, which the test below
// tells apart.
constexpr ControlTemplate kControls[] = {
    {IDC_STATIC, ControlKind::StaticText, "Label", 4, 4, 40, 8, WS_VISIBLE | SS_CENTER},
    {10, ControlKind::StaticText, "Field", 4, 16, 40, 9, WS_VISIBLE | SS_SUNKEN},
    {11, ControlKind::PushButton, "Go", 4, 30, 40, 14, WS_VISIBLE | BS_DEFPUSHBUTTON | WS_TABSTOP},
    {12, ControlKind::PushButton, "Hidden", 50, 30, 40, 14, WS_TABSTOP},
    {13, ControlKind::ProgressBar, "", 4, 50, 80, 10, WS_VISIBLE | WS_BORDER},
};
constexpr DialogTemplate kTemplate = {
    500, "Caption", 100, 70, "MS Sans Serif", 8, WS_POPUP | WS_CAPTION, 0, kControls};

TEST(DialogBuilder, BuildsTheControlsOfTheTemplateWhereItPutsThem) {
    QDialog window;
    DialogBuilder builder(kTemplate);
    const auto controls = builder.Build(window);
    const DialogBaseUnits units = BaseUnitsOf(DialogFont(kTemplate));

    EXPECT_EQ(window.windowTitle(), "Caption");
    EXPECT_EQ(window.size(), DialogUnitsToPixels(QRect(0, 0, 100, 70), units).size());
    ASSERT_EQ(controls.size(), 4u);  // the static label has no identifier of its own

    // A missing identifier throws from at, whereas a control of the wrong class gives null from
    // the cast.
    auto* field = qobject_cast<QLabel*>(controls.at(10));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), "Field");
    EXPECT_EQ(field->frameShadow(), QFrame::Sunken);
    EXPECT_EQ(field->geometry(), DialogUnitsToPixels(QRect(4, 16, 40, 9), units));

    auto* go = qobject_cast<QPushButton*>(controls.at(11));
    ASSERT_NE(go, nullptr);
    EXPECT_TRUE(go->isDefault());
    EXPECT_EQ(go->focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(field->focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(controls.at(12)->isHidden());
    EXPECT_NE(qobject_cast<QProgressBar*>(controls.at(13)), nullptr);
}

TEST(DialogBuilder, BaseUnitsComeFromAReadableFont) {
    // Ranges and not exact values, since the installed fonts decide which face is used.
    const DialogBaseUnits units = BaseUnitsOf(DialogFont(kTemplate));
    // An 8-point sans-serif face at the usual densities: a few pixels wide, a dozen or so high.
    EXPECT_GE(units.horizontal, 4);
    EXPECT_LE(units.horizontal, 12);
    EXPECT_GE(units.vertical, 9);
    EXPECT_LE(units.vertical, 24);
}

struct CentreRow {
    int client;
    int icon;
    int offset;
};

class IconCentring : public ::testing::TestWithParam<CentreRow> {};

TEST_P(IconCentring, PlacesTheIconInTheMiddleRoundingUp) {
    EXPECT_EQ(CentredIconOffset(GetParam().client, GetParam().icon), GetParam().offset);
}

// The rows agree with (client - icon + 1) / 2 in whole numbers: 101 and 32 give 70 / 2 = 35, and
// 20 and 32 give -11 / 2 = -5.
INSTANTIATE_TEST_SUITE_P(Rows, IconCentring,
                         ::testing::Values(CentreRow{100, 32, 34}, CentreRow{101, 32, 35},
                                           CentreRow{32, 32, 0}, CentreRow{33, 32, 1},
                                           // Smaller than the icon: truncation toward zero.
                                           CentreRow{20, 32, -5}, CentreRow{0, 32, -15}),
                         [](const auto& info) { return "row" + std::to_string(info.index); });

}  // namespace
