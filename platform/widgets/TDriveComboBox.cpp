#include "widgets/TDriveComboBox.h"

#include "widgets/TDirectoryListBox.h"
#include "widgets/UserDrives.h"

#include <QDir>
#include <QStorageInfo>
#include <QStyle>

TDriveComboBox::TDriveComboBox(QWidget* parent) : TControl<QComboBox>(parent) {
    const QStringList drives = UserDrives();
    const QIcon icon = style()->standardIcon(QStyle::SP_DriveHDIcon);
    for (const QString& drive : drives) {
        const QString label = QStorageInfo(drive).name();
        addItem(icon, label.isEmpty() ? drive : QStringLiteral("%1 [%2]").arg(drive, label), drive);
    }
    const QString current = QDir::currentPath();
    drive_ = DriveOf(current, drives);
    folders_.insert(drive_, current);
    setCurrentIndex(findData(drive_));
    connect(this, &QComboBox::currentIndexChanged, this, &TDriveComboBox::DriveChosen);
}

void TDriveComboBox::SetDirList(TDirectoryListBox* dirList) {
    dirList_ = dirList;
    if (dirList_)
        dirList_->SetDirectory(folders_.value(drive_));
}

void TDriveComboBox::ResolveLinks(QObject& form) {
    SetDirList(LinkedComponent<TDirectoryListBox>(*this, form, "DirList"));
}

void TDriveComboBox::DriveChosen() {
    if (dirList_)
        folders_.insert(drive_, dirList_->Directory());
    drive_ = Drive();
    // A drive not visited yet starts at its root.
    const QString folder = folders_.value(drive_, drive_);
    if (dirList_)
        dirList_->SetDirectory(folder);
    else
        QDir::setCurrent(folder);
}
