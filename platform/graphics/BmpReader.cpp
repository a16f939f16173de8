#include "graphics/BmpReader.h"

#include "core/Exception.h"
#include "graphics/BmpFormat.h"

#include <QFile>

QImage ReadBmpFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot open file %1").arg(fileName), Exception::Kind::File);
    if (file.size() == 0)
        return {};
    const BmpHeader header = ReadBmpHeader(file);
    return DecodeBmpPixels(header, file);
}
