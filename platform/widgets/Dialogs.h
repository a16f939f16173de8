#pragma once

#include <QString>

// A modal box centred on the screen with the text, one OK button (Esc closes
// it too), no icon, and the application title as caption.
void ShowMessage(const QString& text);
