#pragma once

#include <QString>
#include <QtGlobal>

// How large a picture may be before it is refused unread: a file of a few
// bytes can claim, or decompress to, gigapixels and thousands of pages.
// The defaults are past any ordinary picture and within what a grid of
// one bit a pixel and a machine's memory hold.
struct PictureLimits {
    qint64 maxPixels = qint64(1) << 32;
    int maxPages = 1000;
    // How the caller raises each limit, for the refusal: "--max-pixels".
    QString pixelsSetting = QStringLiteral("--max-pixels");
    QString pagesSetting = QStringLiteral("--max-pages");

    // Throw Exception naming the limit and how to raise it.
    void CheckPixels(qint64 width, qint64 height) const;
    void CheckPages(qint64 pages) const;
};
