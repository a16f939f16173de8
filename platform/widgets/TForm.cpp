#include "widgets/TForm.h"

#include "core/Exception.h"
#include "widgets/ClientScrollBars.h"
#include "widgets/TControl.h"
#include "widgets/TLinkingControl.h"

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

void TForm::SetLeft(int left) {
    outer_.moveLeft(left);
    ApplyOuterGeometry();
}

void TForm::SetTop(int top) {
    outer_.moveTop(top);
    ApplyOuterGeometry();
}

void TForm::SetWidth(int width) {
    outer_.setWidth(width);
    ApplyOuterGeometry();
}

void TForm::SetHeight(int height) {
    outer_.setHeight(height);
    ApplyOuterGeometry();
}

// The frame is known only once the window is mapped, and without a window
// manager (Xvfb, offscreen) it is zero: the client area then takes the whole
// outer size.
void TForm::ApplyOuterGeometry() {
    const QSize frame = frameGeometry().size() - geometry().size();
    move(outer_.topLeft());
    resize(outer_.size() - frame);
}

void TForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    ApplyOuterGeometry();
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
