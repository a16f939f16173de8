#include "core/Exception.h"
#include "graphics/Metafile.h"
#include "graphics/MetafileHeader.h"

// Built instead of the converters when SKEL_METAFILES is off, so that nothing
// links libemf2svg or libwmf.

class Metafile::Drawing {};

bool MetafilesSupported() {
    return false;
}

Metafile::Metafile(const QByteArray& bytes) {
    // A file that is no metafile still gets the message it gets elsewhere.
    ReadMetafileHeader(bytes);
    throw Exception(QString::fromLatin1(MetafileRefusal));
}

Metafile::~Metafile() = default;

void Metafile::Paint(QPainter&, const QRect&) const {}
