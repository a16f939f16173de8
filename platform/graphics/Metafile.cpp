/*
 * Converts a metafile to SVG once, in the constructor, and lets Paint render that kept drawing as
 * often as needed; a decoder that fails makes the constructor throw.
 */
#include "graphics/Metafile.h"

#include "graphics/MetafileDecoder.h"
#include "graphics/MetafileHeader.h"

#include <QPainter>
#include <QSvgRenderer>

class Metafile::Drawing : public QSvgRenderer {
public:
    using QSvgRenderer::QSvgRenderer;
};

bool MetafilesSupported() {
    return true;
}

Metafile::Metafile(const QByteArray& bytes) {
    const MetafileHeader header = ReadMetafileHeader(bytes);
    const QByteArray svg = DecodeMetafileToSvg(bytes, header);
    auto drawing = std::make_unique<Drawing>(svg);
    if (drawing->isValid())
        drawing_ = std::move(drawing);
    // An empty size in the header gives way to the SVG's own default; without a valid drawing it
    // stays empty, and Paint returns at once.
    size_ = header.size;
    if (size_.isEmpty() && drawing_)
        size_ = drawing_->defaultSize();
}

Metafile::~Metafile() = default;

void Metafile::Paint(QPainter& painter, const QRect& exposed) const {
    if (!drawing_ || size_.isEmpty())
        return;
    // The renderer redraws the whole drawing; the clip keeps what reaches
    // the device to the exposed part.
    painter.save();
    painter.setClipRect(exposed, Qt::IntersectClip);
    drawing_->render(&painter, QRectF(QPointF(0, 0), size_));
    painter.restore();
}
