#pragma once

#include "widgets/MessageBoxHook.h"

#include <QAbstractButton>
#include <QList>
#include <QStringList>

struct ShownBox {
    QString caption;
    QString text;
    QMessageBox::Icon icon;
    QStringList buttons;
    QString escapeButton;
};

// Records the boxes the layer shows instead of running their modal loops.
class MessageBoxRecorder {
public:
    MessageBoxRecorder() {
        SetMessageBoxHook([this](QMessageBox& box) {
            QStringList buttons;
            for (const QAbstractButton* button : box.buttons())
                buttons.append(button->text());
            const QAbstractButton* escape = box.escapeButton();
            boxes.append({box.windowTitle(), box.text(), box.icon(), buttons,
                          escape ? escape->text() : QString()});
            return int(QMessageBox::Ok);
        });
    }
    ~MessageBoxRecorder() { SetMessageBoxHook(nullptr); }
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

    QList<ShownBox> boxes;
};
