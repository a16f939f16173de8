#include "widgets/Dialogs.h"

#include "widgets/Application.h"
#include "widgets/MessageBoxHook.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>

void ShowMessage(const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, Application->Title(), text, QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QSize size = box.sizeHint();
        box.move(screen->availableGeometry().center() -
                 QPoint(size.width() / 2, size.height() / 2));
    }
    ExecMessageBox(box);
}
