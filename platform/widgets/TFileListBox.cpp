#include "widgets/TFileListBox.h"

#include "widgets/ItemHeightDelegate.h"

#include <QDir>

TFileListBox::TFileListBox(QWidget* parent)
    : TControl<QListWidget>(parent), delegate_(new ItemHeightDelegate(this)),
      directory_(QDir::currentPath()) {
    setItemDelegate(delegate_);
    setUniformItemSizes(true);
    Fill();
}

void TFileListBox::SetDirectory(const QString& directory) {
    directory_ = directory;
    Fill();
}

void TFileListBox::SetMask(const QString& mask) {
    mask_ = mask;
    Fill();
}

int TFileListBox::ItemHeight() const {
    return delegate_->ItemHeight();
}

void TFileListBox::SetItemHeight(int height) {
    delegate_->SetItemHeight(height);
    doItemsLayout();
}

QStringList TFileListBox::Items() const {
    QStringList names;
    for (int row = 0; row < count(); ++row)
        names.append(item(row)->text());
    return names;
}

// QDir leaves out hidden and system entries unless asked, and its name
// filters are wildcards compared case-insensitively by default.
void TFileListBox::Fill() {
    clear();
    const QStringList patterns = mask_.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    addItems(QDir(directory_).entryList(patterns, QDir::Files, QDir::Name | QDir::IgnoreCase));
}
