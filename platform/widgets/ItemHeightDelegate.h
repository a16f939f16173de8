#pragma once

#include <QStyledItemDelegate>

// Draws list items at a fixed height, indented by the level kept in their
// IndentRole.
class ItemHeightDelegate : public QStyledItemDelegate {
public:
    static constexpr int IndentRole = Qt::UserRole + 1;

    explicit ItemHeightDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

    int ItemHeight() const { return itemHeight_; }
    void SetItemHeight(int height) { itemHeight_ = height; }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    int itemHeight_ = 16;
};
