#pragma once

#include "widgets/TControl.h"
#include "widgets/TLinkingControl.h"

#include <QComboBox>
#include <QHash>

class TDirectoryListBox;

// Lists the drives (see UserDrives), starting at the one holding the current
// directory. Each drive remembers its own current folder; choosing one moves
// the linked folder list ("DirList" in the form description) there.
class TDriveComboBox : public TControl<QComboBox>, public TLinkingControl {
    Q_OBJECT

public:
    explicit TDriveComboBox(QWidget* parent = nullptr);

    QString Drive() const { return currentData().toString(); }
    TDirectoryListBox* DirList() const { return dirList_; }
    void SetDirList(TDirectoryListBox* dirList);

    void ResolveLinks(QObject& form) override;

private:
    void DriveChosen();

    QHash<QString, QString> folders_;
    QString drive_;
    TDirectoryListBox* dirList_ = nullptr;
};
