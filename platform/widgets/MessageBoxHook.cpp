#include "widgets/MessageBoxHook.h"

namespace {
MessageBoxHook& CurrentHook() {
    static MessageBoxHook hook;
    return hook;
}
} // namespace

void SetMessageBoxHook(MessageBoxHook hook) {
    CurrentHook() = std::move(hook);
}

int ExecMessageBox(QMessageBox& box) {
    if (const MessageBoxHook& hook = CurrentHook())
        return hook(box);
    return box.exec();
}
