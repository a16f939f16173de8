#pragma once

#include <QObject>
#include <QPoint>

class QScrollBar;
class QWheelEvent;
class QWidget;

// Scroll bars for a form's client area: they appear when a control reaches
// beyond it, and scrolling moves the controls, so a control's position stays
// relative to the visible client area.
class ClientScrollBars : public QObject {
    Q_OBJECT

public:
    explicit ClientScrollBars(QWidget& client);

    // Starts following the client's current controls.
    void Track();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QList<QWidget*> Controls() const;
    void Update();
    bool Wheel(QWheelEvent& event);
    void ScrollTo(int x, int y);

    QWidget& client_;
    QScrollBar* horizontal_;
    QScrollBar* vertical_;
    QPoint offset_;
    bool scrolling_ = false;
};
