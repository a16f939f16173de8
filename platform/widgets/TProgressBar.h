#pragma once

#include "widgets/TControl.h"

#include <QProgressBar>

// A bar without a percentage text. Smooth asks for a continuous bar rather
// than blocks; the Qt styles in use draw continuous bars either way.
class TProgressBar : public TControl<QProgressBar> {
    Q_OBJECT
    Q_PROPERTY(int Min READ Min WRITE SetMin)
    Q_PROPERTY(int Max READ Max WRITE SetMax)
    Q_PROPERTY(int Position READ Position WRITE SetPosition)
    Q_PROPERTY(bool Smooth READ Smooth WRITE SetSmooth)

public:
    explicit TProgressBar(QWidget* parent = nullptr) : TControl<QProgressBar>(parent) {
        setTextVisible(false);
        setValue(minimum());
    }

    int Min() const { return minimum(); }
    int Max() const { return maximum(); }
    int Position() const { return value(); }
    bool Smooth() const { return smooth_; }
    void SetMin(int min) { setMinimum(min); }
    void SetMax(int max) { setMaximum(max); }
    void SetPosition(int position) { setValue(position); }
    void SetSmooth(bool smooth) { smooth_ = smooth; }

private:
    bool smooth_ = false;
};
