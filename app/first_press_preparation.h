// Prepares, once the main window is on the screen, what a press shows on its way (the progress
// window, the message boxes), so that the first press takes no longer than the later ones and
// the window comes up as fast as if nothing were prepared.
#pragma once

#include <QMetaObject>
#include <QObject>

class CDialog;
class QEvent;

class FirstPressPreparation : public QObject {
  public:
    // Watches the main window, which may be built and shown later: once it has been painted,
    // the preparation runs at the first moment the event loop has nothing else to do. A press
    // of Download that comes before has the preparation run as it begins, before the press
    // itself. Either way it runs once.
    explicit FirstPressPreparation(CDialog& mainWindow);
    ~FirstPressPreparation() override;
    FirstPressPreparation(const FirstPressPreparation&) = delete;
    FirstPressPreparation& operator=(const FirstPressPreparation&) = delete;

    bool Prepared() const { return prepared; }
    // Runs the preparation now, unless it has run already.
    void PrepareNow();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    CDialog& mainWindow;
    bool prepared = false;
    bool scheduled = false;
    QMetaObject::Connection pressWatch;
};
