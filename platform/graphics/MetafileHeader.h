#pragma once

#include <QByteArray>
#include <QRect>
#include <QSize>

// What the header of an enhanced metafile or a Windows metafile (with or
// without the placeable header) says: its format and its size in screen
// pixels. The content, not the extension, tells the two formats apart.
struct MetafileHeader {
    enum class Format { Enhanced, Windows };
    Format format = Format::Enhanced;
    QSize size;
    // Windows metafiles only: the logical area the size covers, and the
    // logical units per inch of the placeable header (0 without one).
    QRect logicalFrame;
    int unitsPerInch = 0;
};

// Throws "Stream read error" for a file shorter than the header it announces
// and "Metafile is not valid" for one that is no metafile.
MetafileHeader ReadMetafileHeader(const QByteArray& bytes);
