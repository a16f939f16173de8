#pragma once

#include <QByteArray>
#include <QRect>
#include <QSize>
#include <memory>

class QPainter;
class QSvgRenderer;

// An enhanced or Windows metafile, sized by its header and drawn through an
// SVG conversion in a decoder process. One the converter gives up on keeps
// its size and draws nothing.
class Metafile {
public:
    // Throws "Stream read error", "Metafile is not valid", or "Metafile could
    // not be decoded: ..." when the decoder process fails.
    explicit Metafile(const QByteArray& bytes);
    ~Metafile();

    QSize Size() const { return size_; }
    void Paint(QPainter& painter, const QRect& exposed) const;

private:
    QSize size_;
    std::unique_ptr<QSvgRenderer> drawing_;
};
