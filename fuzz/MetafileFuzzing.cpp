#include "MetafileFuzzing.h"

#include "core/Exception.h"
#include "graphics/Metafile.h"

#include <QImage>
#include <QPainter>
#include <QtEndian>

void LoadAndPaintMetafile(const std::uint8_t* data, std::size_t size) {
    try {
        const Metafile metafile(QByteArray::fromRawData(reinterpret_cast<const char*>(data),
                                                        static_cast<qsizetype>(size)));
        QImage target(64, 64, QImage::Format_RGB32);
        QPainter painter(&target);
        metafile.Paint(painter, target.rect());
    } catch (const Exception&) {
    }
}

bool StartsAsEnhancedMetafile(const std::uint8_t* data, std::size_t size) {
    constexpr quint32 EmrHeader = 1;
    return size >= 4 && qFromLittleEndian<quint32>(data) == EmrHeader;
}
