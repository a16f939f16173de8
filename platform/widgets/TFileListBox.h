#pragma once

#include "widgets/TControl.h"

#include <QListWidget>

class ItemHeightDelegate;

// Lists, sorted, the plain files of one folder whose names match the mask:
// wildcard patterns separated by ';', compared case-insensitively. Folders
// and hidden files are left out.
class TFileListBox : public TControl<QListWidget> {
    Q_OBJECT
    Q_PROPERTY(QString Mask READ Mask WRITE SetMask)
    Q_PROPERTY(int ItemHeight READ ItemHeight WRITE SetItemHeight)

public:
    explicit TFileListBox(QWidget* parent = nullptr);

    QString Directory() const { return directory_; }
    void SetDirectory(const QString& directory);
    QString Mask() const { return mask_; }
    void SetMask(const QString& mask);
    int ItemHeight() const;
    void SetItemHeight(int height);

    QStringList Items() const;

private:
    void Fill();

    ItemHeightDelegate* delegate_;
    QString directory_;
    QString mask_ = QStringLiteral("*.*");
};
