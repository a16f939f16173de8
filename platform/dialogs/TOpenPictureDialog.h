#pragma once

#include "dialogs/PictureDialog.h"

class TOpenPictureDialog : public PictureDialog {
    Q_OBJECT
public:
    explicit TOpenPictureDialog(QWidget* owner = nullptr)
        : PictureDialog(owner, PictureDialogKind::Open) {}
};
