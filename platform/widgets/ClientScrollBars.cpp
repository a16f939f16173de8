#include "widgets/ClientScrollBars.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWidget>
#include <cstdlib>

namespace {
// Pixels per wheel line; the bars' own step of one pixel crawls over a big
// picture.
constexpr int WheelLineStep = 20;
} // namespace

ClientScrollBars::ClientScrollBars(QWidget& client)
    : QObject(&client), client_(client), horizontal_(new QScrollBar(Qt::Horizontal, &client)),
      vertical_(new QScrollBar(Qt::Vertical, &client)) {
    horizontal_->setSingleStep(WheelLineStep);
    vertical_->setSingleStep(WheelLineStep);
    horizontal_->hide();
    vertical_->hide();
    connect(horizontal_, &QScrollBar::valueChanged, this,
            [this](int x) { ScrollTo(x, vertical_->value()); });
    connect(vertical_, &QScrollBar::valueChanged, this,
            [this](int y) { ScrollTo(horizontal_->value(), y); });
    client_.installEventFilter(this);
}

QList<QWidget*> ClientScrollBars::Controls() const {
    QList<QWidget*> controls = client_.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    controls.removeIf([this](const QWidget* control) {
        return control == horizontal_ || control == vertical_ || control->isWindow();
    });
    return controls;
}

void ClientScrollBars::Track() {
    for (QWidget* control : Controls())
        control->installEventFilter(this);
    Update();
}

bool ClientScrollBars::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Wheel:
        // Wheel turns that no control took reach the client; scroll it.
        if (watched == &client_)
            return Wheel(static_cast<QWheelEvent&>(*event));
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        if (!scrolling_ && (watched == &client_ || watched->parent() == &client_))
            Update();
        break;
    default:
        break;
    }
    return false;
}

// Ranges in unscrolled coordinates; each bar narrows the room for the other.
void ClientScrollBars::Update() {
    QSize extent;
    for (const QWidget* control : Controls())
        if (control->isVisibleTo(&client_))
            extent = extent.expandedTo(QSize(control->geometry().right() + 1 + offset_.x(),
                                             control->geometry().bottom() + 1 + offset_.y()));

    const int barWidth = vertical_->sizeHint().width();
    const int barHeight = horizontal_->sizeHint().height();
    QSize room = client_.size();
    bool needHorizontal = false;
    bool needVertical = false;
    for (int pass = 0; pass < 2; ++pass) {
        needHorizontal = extent.width() > room.width();
        needVertical = extent.height() > room.height();
        room = client_.size() - QSize(needVertical ? barWidth : 0, needHorizontal ? barHeight : 0);
    }

    horizontal_->setGeometry(0, client_.height() - barHeight, room.width(), barHeight);
    vertical_->setGeometry(client_.width() - barWidth, 0, barWidth, room.height());
    horizontal_->setRange(0, needHorizontal ? extent.width() - room.width() : 0);
    vertical_->setRange(0, needVertical ? extent.height() - room.height() : 0);
    horizontal_->setPageStep(room.width());
    vertical_->setPageStep(room.height());
    horizontal_->setVisible(needHorizontal);
    vertical_->setVisible(needVertical);
    horizontal_->raise();
    vertical_->raise();
}

bool ClientScrollBars::Wheel(QWheelEvent& event) {
    const QPoint delta = event.angleDelta();
    const bool sideways = std::abs(delta.x()) > std::abs(delta.y()) ||
                          event.modifiers().testFlag(Qt::ShiftModifier) || !vertical_->isVisible();
    QScrollBar* bar = sideways ? horizontal_ : vertical_;
    if (!bar->isVisible())
        return false;
    QCoreApplication::sendEvent(bar, &event);
    return true;
}

void ClientScrollBars::ScrollTo(int x, int y) {
    const QPoint delta = offset_ - QPoint(x, y);
    if (delta.isNull())
        return;
    offset_ = QPoint(x, y);
    scrolling_ = true;
    for (QWidget* control : Controls())
        control->move(control->pos() + delta);
    scrolling_ = false;
}
