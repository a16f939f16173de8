#pragma once

#include "widgets/TControl.h"

#include <QPlainTextEdit>

// Editable plain text; the form description sets it through "plainText".
class TMemo : public TControl<QPlainTextEdit> {
    Q_OBJECT

public:
    using TControl<QPlainTextEdit>::TControl;
};
