// The main window's message boxes as the real box shows them: the catalogue text, the
// caption, the icon and the owner. What each ending of a press shows is tested with the
// main window.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <optional>

#include "platform/system/resources.h"
#include "platform/window/message_box.h"
#include "tests/support/named_rows.h"
#include "ui/lut_update_dlg.h"

namespace {

using named_rows::PrintTo;

struct BoxRow {
    const char* name;
    UINT id;
    const char* caption;
    UINT style;
    const char* text;
};

const BoxRow kBoxes[] = {
    {"NotConnected", 2000, "Error", MB_ICONWARNING,
     "Printer is not connected.\nPlease check a cable connection, and turn the printer OFF and "
     "then ON.\nAnd please download again."},
    {"AlreadyNewest", 2005, "Version Check", MB_ICONINFORMATION,
     "DATA in the printer is the newest version."},
    {"Success", 2024, "Success!", MB_ICONWARNING,
     "Success!\nThis DATA was downloaded properly on printer."},
};

// One box of each style and owner; the rest differ only in their catalogue text.
class RealMessageBox : public ::testing::TestWithParam<BoxRow> {
  protected:
    CLutUpdateDlg window;
};

// What the real box showed, read while it was open.
struct ShownBox {
    QWidget* parent = nullptr;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    QString title;
    QMessageBox::StandardButtons buttons;
};

QMessageBox* OpenMessageBox() {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        return box;
    }
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(window); box != nullptr && box->isVisible()) {
            return box;
        }
    }
    return nullptr;
}

// Runs show, which opens a real modal box, reads the box once it is open and closes it
// with its OK button. Gives up after five seconds, closing whatever box is open then.
std::optional<ShownBox> ReadRealBox(const std::function<void()>& show) {
    std::optional<ShownBox> shown;
    int attempts = 0;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QMessageBox* box = OpenMessageBox();
        if (box == nullptr) {
            if (++attempts > 500) {
                poll.stop();
            }
            return;
        }
        poll.stop();
        shown = ShownBox{box->parentWidget(), box->icon(),        box->text(),
                         box->textFormat(),   box->windowTitle(), box->standardButtons()};
        if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
            ok->click();
        } else {
            box->done(0);
        }
    });
    poll.start();
    show();
    return shown;
}

}  // namespace

TEST_P(RealMessageBox, ShowsIconLineBreaksAndOkOverTheMainWindow) {
    const std::optional<ShownBox> shown = ReadRealBox([&] { window.ShowMessage(GetParam().id); });
    ASSERT_TRUE(shown.has_value()) << "no message box opened";
    EXPECT_EQ(shown->parent, &window);
    EXPECT_EQ(shown->icon, GetParam().style == MB_ICONINFORMATION ? QMessageBox::Information
                                                                  : QMessageBox::Warning);
    EXPECT_EQ(shown->text.toStdString(), GetParam().text);
    EXPECT_NE(shown->format, Qt::RichText) << "a line feed in rich text is no line break";
    EXPECT_EQ(shown->title.toStdString(), GetParam().caption);
    EXPECT_EQ(shown->buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

INSTANTIATE_TEST_SUITE_P(Boxes, RealMessageBox, ::testing::ValuesIn(kBoxes), named_rows::RowName{});

TEST(StartUpMessageBox, HasNoOwner) {
    const std::optional<ShownBox> shown = ReadRealBox(
        [] { MessageBoxA(nullptr, "Velqport.dll Not Found.", "Error", MB_ICONWARNING); });
    ASSERT_TRUE(shown.has_value()) << "no message box opened";
    EXPECT_EQ(shown->parent, nullptr);
    EXPECT_EQ(shown->icon, QMessageBox::Warning);
    EXPECT_EQ(shown->text, "Velqport.dll Not Found.");
}
