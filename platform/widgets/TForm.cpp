#include "widgets/TForm.h"

#include "core/Exception.h"
#include "widgets/ClientScrollBars.h"
#include "widgets/TControl.h"
#include "widgets/TLinkingControl.h"

#include <QEvent>
#include <QMetaProperty>
#include <algorithm>

namespace {
// Depth first, each parent's children by their tab order, keeping only the
// controls that take keyboard focus.
void AppendInTabOrder(const QWidget& parent, QList<QWidget*>& chain) {
    QList<QWidget*> children = parent.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    children.removeIf([](const QWidget* child) { return TabOrderOf(*child) < 0; });
    std::stable_sort(children.begin(), children.end(), [](const QWidget* a, const QWidget* b) {
        return TabOrderOf(*a) < TabOrderOf(*b);
    });
    for (QWidget* child : children) {
        if (child->focusPolicy() & Qt::TabFocus)
            chain.append(child);
        AppendInTabOrder(*child, chain);
    }
}
} // namespace

TForm::TForm(QWidget* owner)
    : QWidget(owner, Qt::Window), scrollBars_(new ClientScrollBars(*this)) {}

TForm::~TForm() = default;

// Qt places windows by their frame but sizes them by their client area.
void TForm::SetLeft(int left) {
    move(left, y());
}

void TForm::SetTop(int top) {
    move(x(), top);
}

void TForm::SetWidth(int width) {
    resize(width - frame_.width(), height());
}

void TForm::SetHeight(int height) {
    resize(width(), height - frame_.height());
}

bool TForm::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Move:
    case QEvent::Resize:
        KeepOuterSizeAcrossFrameChange();
        break;
    default:
        break;
    }
    return handled;
}

// The window manager tells the frame only after the window is mapped; the
// client area then shrinks so the outer size stays as designed. Without a
// window manager (Xvfb alone, offscreen) the frame stays empty and the client
// area takes the whole outer size.
void TForm::KeepOuterSizeAcrossFrameChange() {
    const QSize frame = FrameSize();
    if (frame == frame_)
        return;
    const QSize outer = size() + frame_;
    frame_ = frame;
    resize(outer - frame);
}

void TForm::Loaded() {
    BindPublishedComponents();
    ResolveLinks();
    ChainTabOrder();
    scrollBars_->Track();
}

void TForm::BindPublishedComponents() {
    const QMetaObject& meta = *metaObject();
    for (int i = TForm::staticMetaObject.propertyCount(); i < meta.propertyCount(); ++i) {
        const QMetaProperty published = meta.property(i);
        if (!(published.metaType().flags() & QMetaType::PointerToQObject))
            continue;
        auto* component = findChild<QObject*>(QLatin1String(published.name()));
        if (!component || !published.write(this, QVariant::fromValue(component)))
            throw Exception(
                QStringLiteral("%1: the form description has no component %2")
                    .arg(QLatin1String(meta.className()), QLatin1String(published.name())));
    }
}

void TForm::ResolveLinks() {
    for (QObject* child : findChildren<QObject*>())
        if (auto* linking = dynamic_cast<TLinkingControl*>(child))
            linking->ResolveLinks(*this);
}

void TForm::ChainTabOrder() {
    QList<QWidget*> chain;
    AppendInTabOrder(*this, chain);
    for (qsizetype i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}
