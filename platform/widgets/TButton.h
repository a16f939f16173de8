#pragma once

#include "widgets/TControl.h"
#include "widgets/TLinkingControl.h"

#include <QPushButton>
#include <functional>

// A push button. Its form description names the form's handler for clicks
// in the dynamic property "OnClick"; the form must declare that handler
// Q_INVOKABLE, taking the sender.
class TButton : public TControl<QPushButton>, public TLinkingControl {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)

public:
    explicit TButton(QWidget* parent = nullptr);

    QString Caption() const { return text(); }
    void SetCaption(const QString& caption) { setText(caption); }

    std::function<void(TObject* sender)> OnClick;

    void ResolveLinks(QObject& form) override;
};
