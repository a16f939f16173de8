#pragma once

#include <QString>
#include <QtGlobal>

// How large, and how whole, a picture must be to be read: a file of a few
// bytes can claim, or decompress to, gigapixels and thousands of pages, and
// a cut file would give a picture with parts missing.
// The defaults are past any ordinary picture and within what a grid of
// one bit a pixel and a machine's memory hold.
struct PictureLimits {
    qint64 maxPixels = qint64(1) << 32;
    int maxPages = 1000;
    // What a picture read whole, rather than a row at a time, may take: four
    // bytes a pixel. Qt's own default is a quarter of this; a compressed
    // file of a kilobyte can ask for gigabytes.
    qint64 maxMemoryMib = 1024;
    // Keep what can be read of a file that ends before its data does.
    bool allowTruncated = false;
    // How the caller raises each limit, for the refusal: "--max-pixels".
    QString pixelsSetting = QStringLiteral("--max-pixels");
    QString pagesSetting = QStringLiteral("--max-pages");
    QString memorySetting = QStringLiteral("--max-memory");
    QString truncatedSetting = QStringLiteral("--allow-truncated");

    // Throw Exception naming the limit and how to raise it.
    void CheckPixels(qint64 width, qint64 height) const;
    void CheckPages(qint64 pages) const;
    // For a picture decoded whole, after CheckPixels.
    void CheckWholeMemory(qint64 width, qint64 height) const;
};
