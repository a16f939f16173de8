#pragma once

#include "dialogs/PictureDialog.h"

#include <QFileDialog>
#include <memory>

// Qt's own file dialog set up as a picture dialog: the picture filters with
// the first selected, any file name accepted as typed, no overwrite
// question, resizable, and a preview pane beside the standard controls.
std::unique_ptr<QFileDialog> CreatePictureFileDialog(QWidget* parent, PictureDialogKind kind,
                                                     const QString& offeredFileName);
