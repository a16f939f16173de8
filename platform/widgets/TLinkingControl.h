#pragma once

#include "core/Exception.h"

#include <QObject>
#include <QVariant>

// A control whose form description names other members of its form: linked
// controls and event handlers. The names are resolved once the whole form
// exists, since a link may name a control created after it.
class TLinkingControl {
public:
    virtual void ResolveLinks(QObject& form) = 0;

protected:
    ~TLinkingControl() = default;
};

// The component of `form` that `control`'s property `link` names, or null
// when the property is unset.
template <class Component>
Component* LinkedComponent(const QObject& control, const QObject& form, const char* link) {
    const QString name = control.property(link).toString();
    if (name.isEmpty())
        return nullptr;
    auto* component = form.findChild<Component*>(name);
    if (!component)
        throw Exception(QStringLiteral("%1.%2: no component %3 of the right kind")
                            .arg(control.objectName(), QLatin1String(link), name));
    return component;
}
