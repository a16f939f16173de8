/*
 * Takes raw bytes along the whole path from metafile to pixels: the header picks the converter and
 * gives the placement, the converter writes SVG, and Qt's renderer paints that into a small image.
 * An Exception at any step ends the input quietly. The separate type test lets a caller keep to
 * enhanced files.
 */
#include "MetafileFuzzing.h"

#include "core/Exception.h"
#include "graphics/MetafileDecoder.h"
#include "graphics/MetafileHeader.h"
#include "graphics/MetafileSvg.h"

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QtEndian>

// The converters run here in-process, under the sanitizers; the programs run
// them in the decoder process, which this would only hide them behind.
void LoadAndPaintMetafile(const std::uint8_t* data, std::size_t size) {
    try {
        const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data),
                                                         static_cast<qsizetype>(size));
        const MetafileHeader header = ReadMetafileHeader(bytes);
        const std::string input(reinterpret_cast<const char*>(data), size);
        const std::string svg = header.format == MetafileHeader::Format::Enhanced
                                    ? EnhancedMetafileToSvg(input, PlacementOf(header))
                                    : WindowsMetafileToSvg(input, PlacementOf(header));
        QSvgRenderer drawing(QByteArray::fromStdString(svg));
        QImage target(64, 64, QImage::Format_RGB32);
        QPainter painter(&target);
        // Text that Qt cannot load as SVG is passed over rather than painted.
        if (drawing.isValid())
            drawing.render(&painter);
    } catch (const Exception&) {
    }
}

bool StartsAsEnhancedMetafile(const std::uint8_t* data, std::size_t size) {
    constexpr quint32 EmrHeader = 1;
    // The size test comes first, so four bytes exist to be read.
    return size >= 4 && qFromLittleEndian<quint32>(data) == EmrHeader;
}
