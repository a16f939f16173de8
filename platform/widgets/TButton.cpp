#include "widgets/TButton.h"

#include "widgets/Application.h"

TButton::TButton(QWidget* parent) : TControl<QPushButton>(parent) {
    connect(this, &QPushButton::clicked, this, [this] {
        Application->Dispatch([this] {
            if (OnClick)
                OnClick(this);
        });
    });
}

void TButton::ResolveLinks(QObject& form) {
    const QByteArray handler = property("OnClick").toString().toUtf8();
    if (handler.isEmpty())
        return;
    const QByteArray signature = handler + "(TObject*)";
    if (form.metaObject()->indexOfMethod(signature.constData()) < 0)
        throw Exception(QStringLiteral("%1.OnClick: the form has no handler %2")
                            .arg(objectName(), QString::fromUtf8(signature)));
    OnClick = [&form, handler](TObject* sender) {
        QMetaObject::invokeMethod(&form, handler.constData(), Qt::DirectConnection,
                                  Q_ARG(TObject*, sender));
    };
}
