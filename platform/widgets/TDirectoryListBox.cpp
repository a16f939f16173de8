#include "widgets/TDirectoryListBox.h"

#include "widgets/ItemHeightDelegate.h"
#include "widgets/TFileListBox.h"
#include "widgets/UserDrives.h"

#include <QDir>
#include <QStyle>

TDirectoryListBox::TDirectoryListBox(QWidget* parent)
    : TControl<QListWidget>(parent), delegate_(new ItemHeightDelegate(this)),
      directory_(QDir::currentPath()) {
    setItemDelegate(delegate_);
    setUniformItemSizes(true);
    connect(this, &QListWidget::itemActivated, this, [this](const QListWidgetItem* item) {
        SetDirectory(item->data(Qt::UserRole).toString());
    });
    Fill();
}

void TDirectoryListBox::SetDirectory(const QString& directory) {
    directory_ = QDir::cleanPath(QDir(directory).absolutePath());
    QDir::setCurrent(directory_);
    Fill();
    if (fileList_)
        fileList_->SetDirectory(directory_);
}

void TDirectoryListBox::SetFileList(TFileListBox* fileList) {
    fileList_ = fileList;
    if (fileList_)
        fileList_->SetDirectory(directory_);
}

void TDirectoryListBox::ResolveLinks(QObject& form) {
    SetFileList(LinkedComponent<TFileListBox>(*this, form, "FileList"));
}

int TDirectoryListBox::ItemHeight() const {
    return delegate_->ItemHeight();
}

void TDirectoryListBox::SetItemHeight(int height) {
    delegate_->SetItemHeight(height);
    doItemsLayout();
}

QStringList TDirectoryListBox::Items() const {
    QStringList names;
    for (int row = 0; row < count(); ++row)
        names.append(item(row)->text());
    return names;
}

void TDirectoryListBox::Fill() {
    clear();
    const QString drive = DriveOf(directory_, UserDrives());
    const QIcon openFolder = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closedFolder = style()->standardIcon(QStyle::SP_DirClosedIcon);
    auto add = [this](const QIcon& icon, const QString& name, const QString& path, int level) {
        auto* entry = new QListWidgetItem(icon, name, this);
        entry->setData(Qt::UserRole, path);
        entry->setData(ItemHeightDelegate::IndentRole, level);
        return entry;
    };

    int level = 0;
    add(openFolder, drive, drive, level);
    QString path = drive;
    const QString below = directory_.mid(drive.size());
    for (const QString& name : below.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        path = QDir(path).filePath(name);
        add(openFolder, name, path, ++level);
    }
    setCurrentRow(count() - 1);

    const QDir current(directory_);
    for (const QString& name :
         current.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase))
        add(closedFolder, name, current.filePath(name), level + 1);
}
