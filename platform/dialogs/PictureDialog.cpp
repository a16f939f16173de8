#include "dialogs/PictureDialog.h"

#include "dialogs/PictureFileDialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QWidget>
#include <utility>

namespace {

PictureDialog::Answer& TestAnswer() {
    static PictureDialog::Answer answer;
    return answer;
}

} // namespace

PictureDialog::PictureDialog(QWidget* owner, PictureDialogKind kind)
    : QObject(owner), owner_(owner), kind_(kind) {}

void PictureDialog::SetAnswerForTesting(Answer answer) {
    TestAnswer() = std::move(answer);
}

bool PictureDialog::Execute() {
    std::optional<QString> chosen;
    if (next_) {
        chosen = std::exchange(next_, std::nullopt);
    } else if (TestAnswer()) {
        chosen = TestAnswer()(kind_, fileName_);
    } else {
        const std::unique_ptr<QFileDialog> dialog =
            CreatePictureFileDialog(owner_, kind_, fileName_);
        if (dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
            chosen = dialog->selectedFiles().constFirst();
    }
    if (!chosen || chosen->isEmpty())
        return false;
    fileName_ = QFileInfo(*chosen).absoluteFilePath();
    return true;
}
