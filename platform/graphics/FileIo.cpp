#include "graphics/FileIo.h"

#include "core/Exception.h"

#include <QFile>
#include <QSaveFile>

QByteArray ReadWholeFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot open file %1").arg(fileName));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Exception(QStringLiteral("Cannot open file %1").arg(fileName));
    return bytes;
}

void WriteFileAtomically(const QString& fileName, const std::function<bool(QIODevice&)>& write) {
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw Exception(QStringLiteral("Cannot create file %1").arg(fileName));
    if (!write(file) || !file.commit())
        throw Exception(
            QStringLiteral("Cannot write file %1: %2").arg(fileName, file.errorString()));
}
