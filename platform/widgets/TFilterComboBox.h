#pragma once

#include "widgets/TControl.h"
#include "widgets/TLinkingControl.h"

#include <QComboBox>

class TFileListBox;

// Offers the entries of its filter, "description|patterns" pairs joined by
// '|', the first selected. The chosen entry's patterns become the mask of the
// linked file list ("FileList" in the form description).
class TFilterComboBox : public TControl<QComboBox>, public TLinkingControl {
    Q_OBJECT
    Q_PROPERTY(QString Filter READ Filter WRITE SetFilter)

public:
    explicit TFilterComboBox(QWidget* parent = nullptr);

    QString Filter() const { return filter_; }
    void SetFilter(const QString& filter);
    QString Mask() const { return currentData().toString(); }
    TFileListBox* FileList() const { return fileList_; }
    void SetFileList(TFileListBox* fileList);

    void ResolveLinks(QObject& form) override;

private:
    void ApplyMask();

    QString filter_;
    TFileListBox* fileList_ = nullptr;
};
