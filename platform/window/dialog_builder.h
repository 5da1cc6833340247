// Turns a dialog template into widgets. Dialog units are converted with the base units
// of the dialog's font, as the template's author measured them: a horizontal unit is a
// quarter of the font's average character width, a vertical unit an eighth of its height.
#pragma once

#include <QFont>
#include <QRect>
#include <QSize>
#include <map>

#include "platform/system/dialog_template.h"

class QWidget;

struct DialogBaseUnits {
    int horizontal;
    int vertical;
};

// The font that stands in for the template's font name and point size.
QFont DialogFont(const DialogTemplate& dialogTemplate);
DialogBaseUnits BaseUnitsOf(const QFont& font);
QRect DialogUnitsToPixels(const QRect& dialogUnits, DialogBaseUnits units);

class DialogBuilder {
  public:
    explicit DialogBuilder(const DialogTemplate& dialogTemplate);

    // Creates the controls as children of the window, sizes the window to the template and
    // returns the controls with identifiers of their own (not IDC_STATIC), by identifier.
    std::map<int, QWidget*> Build(QWidget& window) const;

    QSize WindowSize() const;

  private:
    QWidget* CreateControl(const ControlTemplate& control, QWidget& window) const;

    const DialogTemplate& dialogTemplate;
    QFont font;
    DialogBaseUnits units;
};
