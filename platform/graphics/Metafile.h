#pragma once

#include <QByteArray>
#include <QRect>
#include <QSize>
#include <memory>

class QPainter;

// Whether this build draws metafiles. Their converters are a separable part
// (SKEL_METAFILES); without them a metafile's header is still checked, and
// then it is refused.
bool MetafilesSupported();

// An enhanced or Windows metafile, sized by its header and drawn through an
// SVG conversion in a decoder process. One the converter gives up on keeps
// its size and draws nothing.
class Metafile {
public:
    // Throws "Stream read error", "Metafile is not valid", "Metafile could
    // not be decoded: ..." when the decoder process fails, and
    // MetafileRefusal for a valid one in a build without metafiles.
    explicit Metafile(const QByteArray& bytes);
    ~Metafile();

    QSize Size() const { return size_; }
    void Paint(QPainter& painter, const QRect& exposed) const;

private:
    class Drawing;
    QSize size_;
    std::unique_ptr<Drawing> drawing_;
};

inline constexpr char MetafileRefusal[] = "Metafiles (EMF, WMF) are not supported by this build";
