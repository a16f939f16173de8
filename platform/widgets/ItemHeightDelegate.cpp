#include "widgets/ItemHeightDelegate.h"

namespace {
constexpr int IndentStep = 8;
}

QSize ItemHeightDelegate::sizeHint(const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    const int indent = index.data(IndentRole).toInt() * IndentStep;
    return {QStyledItemDelegate::sizeHint(option, index).width() + indent, itemHeight_};
}

void ItemHeightDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    QStyleOptionViewItem indented = option;
    indented.rect.setLeft(option.rect.left() + index.data(IndentRole).toInt() * IndentStep);
    QStyledItemDelegate::paint(painter, indented, index);
}
