#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

enum class PictureDialogKind { Open, Save };

// What the open and save picture dialogs share: Qt's own file dialog with
// the picture filters and a preview pane, and the file name offered again
// the next time. Owned by its owner widget like any child object.
class PictureDialog : public QObject {
    Q_OBJECT
public:
    // Confirms the dialog with a file name, or cancels it with nullopt.
    using Answer = std::function<std::optional<QString>(PictureDialogKind kind,
                                                        const QString& offeredFileName)>;

    // Runs the dialog modally; true when the user confirmed a file name.
    bool Execute();
    QString FileName() const { return fileName_; }
    void SetFileName(const QString& fileName) { fileName_ = fileName; }
    // The next Execute confirms `fileName` without showing the dialog, as if the user had
    // chosen it there: for a picture the program was started with.
    void ChooseNext(const QString& fileName) { next_ = fileName; }

    // Tests of other code answer every picture dialog through `answer`
    // instead of showing it; an empty function shows them again.
    static void SetAnswerForTesting(Answer answer);

protected:
    PictureDialog(QWidget* owner, PictureDialogKind kind);

private:
    QWidget* owner_;
    PictureDialogKind kind_;
    QString fileName_;
    std::optional<QString> next_;
};
