#include "platform/window/dialog_builder.h"

#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include "platform/window/icon.h"

namespace {

int MulDiv(int value, int numerator, int denominator) {
    const long long product = static_cast<long long>(value) * numerator;
    // Rounded to the nearest pixel, halves away from zero.
    const long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator
                                         : (product - half) / denominator);
}

Qt::Alignment StaticAlignment(std::uint32_t style) {
    const std::uint32_t kind = style & 0x1F;
    return (kind == SS_CENTER ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop;
}

QWidget* CreateStatic(const ControlTemplate& control, QWidget& window) {
    auto* label = new QLabel(&window);
    label->setTextFormat(Qt::PlainText);
    label->setText(QString::fromUtf8(control.text));
    label->setAlignment(StaticAlignment(control.style));
    label->setWordWrap(true);
    if ((control.style & SS_SUNKEN) != 0) {
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setLineWidth(1);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    return label;
}

QWidget* CreateIcon(const ControlTemplate& control, QWidget& window) {
    auto* label = new QLabel(&window);
    const QIcon icon = LoadIconA(static_cast<WORD>(QString::fromUtf8(control.text).toInt()));
    label->setPixmap(icon.pixmap(32, 32));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

QWidget* CreateButton(const ControlTemplate& control, QWidget& window) {
    auto* button = new QPushButton(QString::fromUtf8(control.text), &window);
    button->setAutoDefault(false);
    button->setDefault((control.style & BS_DEFPUSHBUTTON) != 0);
    return button;
}

QWidget* CreateProgressBar(const ControlTemplate&, QWidget& window) {
    auto* bar = new QProgressBar(&window);
    bar->setTextVisible(false);
    bar->setRange(0, 100);
    bar->setValue(0);
    return bar;
}

}  // namespace

QFont DialogFont(const DialogTemplate& dialogTemplate) {
    // The template's bitmap font does not exist here; the desktop's sans-serif face at the
    // same point size keeps the proportions the layout was drawn for.
    QFont font(QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(dialogTemplate.pointSize > 0 ? dialogTemplate.pointSize : 8);
    return font;
}

DialogBaseUnits BaseUnitsOf(const QFont& font) {
    const QFontMetrics metrics(font);
    const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const int average = (metrics.horizontalAdvance(alphabet) + 26) / 52;
    return DialogBaseUnits{average > 0 ? average : 1, metrics.height() > 0 ? metrics.height() : 1};
}

QRect DialogUnitsToPixels(const QRect& dialogUnits, DialogBaseUnits units) {
    return QRect(MulDiv(dialogUnits.x(), units.horizontal, 4),
                 MulDiv(dialogUnits.y(), units.vertical, 8),
                 MulDiv(dialogUnits.width(), units.horizontal, 4),
                 MulDiv(dialogUnits.height(), units.vertical, 8));
}

DialogBuilder::DialogBuilder(const DialogTemplate& dialogTemplate)
    : dialogTemplate(dialogTemplate), font(DialogFont(dialogTemplate)), units(BaseUnitsOf(font)) {}

QSize DialogBuilder::WindowSize() const {
    return DialogUnitsToPixels(QRect(0, 0, dialogTemplate.width, dialogTemplate.height), units)
        .size();
}

QWidget* DialogBuilder::CreateControl(const ControlTemplate& control, QWidget& window) const {
    switch (control.kind) {
        case ControlKind::StaticText:
            return CreateStatic(control, window);
        case ControlKind::StaticIcon:
            return CreateIcon(control, window);
        case ControlKind::PushButton:
            return CreateButton(control, window);
        case ControlKind::ProgressBar:
            return CreateProgressBar(control, window);
    }
    return nullptr;
}

std::map<int, QWidget*> DialogBuilder::Build(QWidget& window) const {
    window.setFont(font);
    window.setWindowTitle(QString::fromUtf8(dialogTemplate.caption));
    window.setFixedSize(WindowSize());
    std::map<int, QWidget*> byId;
    QWidget* previousTabStop = nullptr;
    for (const ControlTemplate& control : dialogTemplate.controls) {
        QWidget* widget = CreateControl(control, window);
        if (widget == nullptr) {
            continue;
        }
        widget->setGeometry(
            DialogUnitsToPixels(QRect(control.x, control.y, control.width, control.height), units));
        widget->setProperty("controlId", control.id);
        const bool tabStop = (control.style & WS_TABSTOP) != 0;
        widget->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::NoFocus);
        if (tabStop) {
            if (previousTabStop != nullptr) {
                QWidget::setTabOrder(previousTabStop, widget);
            }
            previousTabStop = widget;
        }
        widget->setVisible((control.style & WS_VISIBLE) != 0);
        if (control.id != IDC_STATIC) {
            byId.emplace(control.id, widget);
        }
    }
    return byId;
}
