#include "widgets/TFilterComboBox.h"

#include "widgets/TFileListBox.h"

TFilterComboBox::TFilterComboBox(QWidget* parent) : TControl<QComboBox>(parent) {
    connect(this, &QComboBox::currentIndexChanged, this, &TFilterComboBox::ApplyMask);
}

void TFilterComboBox::SetFilter(const QString& filter) {
    filter_ = filter;
    const QStringList parts = filter.split(QLatin1Char('|'));
    const QSignalBlocker blocker(this);
    clear();
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        addItem(parts[i], parts[i + 1]);
    setCurrentIndex(0);
    ApplyMask();
}

void TFilterComboBox::SetFileList(TFileListBox* fileList) {
    fileList_ = fileList;
    ApplyMask();
}

void TFilterComboBox::ResolveLinks(QObject& form) {
    SetFileList(LinkedComponent<TFileListBox>(*this, form, "FileList"));
}

void TFilterComboBox::ApplyMask() {
    if (fileList_ && currentIndex() >= 0)
        fileList_->SetMask(Mask());
}
