#pragma once

#include <QObject>
#include <QVariant>

// Senders of events are plain Qt objects.
using TObject = QObject;

// Position among its siblings when tabbing, as the form description sets it;
// -1 for controls that take no part in tabbing.
inline int TabOrderOf(const QObject& control) {
    const QVariant order = control.property("TabOrder");
    return order.isValid() ? order.toInt() : -1;
}

// The position, size and visibility every control offers, over whichever Qt
// widget draws it. Sizes are outer sizes; positions are relative to the
// parent's client area.
template <class QtWidget> class TControl : public QtWidget {
public:
    using QtWidget::QtWidget;

    int Left() const { return this->x(); }
    int Top() const { return this->y(); }
    int Width() const { return this->width(); }
    int Height() const { return this->height(); }
    void SetLeft(int left) { this->move(left, this->y()); }
    void SetTop(int top) { this->move(this->x(), top); }
    void SetWidth(int width) { this->resize(width, this->height()); }
    void SetHeight(int height) { this->resize(this->width(), height); }

    // A control's own flag, whether or not its parent shows yet.
    bool Visible() const { return this->isVisibleTo(this->parentWidget()); }
    void SetVisible(bool visible) { this->setVisible(visible); }

    int TabOrder() const { return TabOrderOf(*this); }
};
