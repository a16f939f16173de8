#pragma once

#include "widgets/TControl.h"

#include <QGroupBox>

// A captioned frame; its children are placed relative to its outer corner.
// The caption sits on the frame's top line, so children placed just below
// the caption stay inside the frame.
class TGroupBox : public TControl<QGroupBox> {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)

public:
    using TControl<QGroupBox>::TControl;

    QString Caption() const { return title(); }
    void SetCaption(const QString& caption) { setTitle(caption); }

protected:
    void paintEvent(QPaintEvent* event) override;
};
