#pragma once

#include "widgets/TControl.h"
#include "widgets/TLinkingControl.h"

#include <QListWidget>

class ItemHeightDelegate;
class TFileListBox;

// Shows the path from the drive's root down to the current folder, then that
// folder's subfolders. Double-click or Enter on an entry opens it. Every
// change of folder becomes the process's current directory and the folder
// of the linked file list ("FileList" in the form description).
class TDirectoryListBox : public TControl<QListWidget>, public TLinkingControl {
    Q_OBJECT
    Q_PROPERTY(int ItemHeight READ ItemHeight WRITE SetItemHeight)

public:
    explicit TDirectoryListBox(QWidget* parent = nullptr);

    QString Directory() const { return directory_; }
    void SetDirectory(const QString& directory);
    TFileListBox* FileList() const { return fileList_; }
    void SetFileList(TFileListBox* fileList);
    int ItemHeight() const;
    void SetItemHeight(int height);

    QStringList Items() const;

    void ResolveLinks(QObject& form) override;

private:
    void Fill();

    ItemHeightDelegate* delegate_;
    QString directory_;
    TFileListBox* fileList_ = nullptr;
};
