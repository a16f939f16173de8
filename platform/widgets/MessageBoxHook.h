#pragma once

#include <QMessageBox>
#include <functional>

// Test seam: while a hook is set, every message box of the layer is handed to
// it in place of its modal loop, and the hook's result stands for the button
// pressed. Production code never sets one.
using MessageBoxHook = std::function<int(QMessageBox& box)>;
void SetMessageBoxHook(MessageBoxHook hook);

// Runs `box` modally, or hands it to the hook.
int ExecMessageBox(QMessageBox& box);
