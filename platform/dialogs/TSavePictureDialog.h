#pragma once

#include "dialogs/PictureDialog.h"

class TSavePictureDialog : public PictureDialog {
    Q_OBJECT
public:
    explicit TSavePictureDialog(QWidget* owner = nullptr)
        : PictureDialog(owner, PictureDialogKind::Save) {}
};
