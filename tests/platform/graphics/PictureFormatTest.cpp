#include "graphics/PictureFormat.h"

#include <QByteArray>
#include <QList>
#include <gtest/gtest.h>

namespace {

using Id = PictureFormat::Id;

TEST(PictureFormat, IsRecognisedFromTheFirstBytes) {
    const struct {
        const char* name;
        QByteArray head;
        Id id;
    } rows[] = {
        {"BMP", "BM\x36\0", Id::Bmp},
        {"PNG", "\x89PNG\r\n\x1a\n", Id::Png},
        {"JPEG", "\xFF\xD8\xFF\xE0", Id::Jpeg},
        {"TIFF little-endian", QByteArray("II*\0", 4), Id::Tiff},
        {"TIFF big-endian", QByteArray("MM\0*", 4), Id::Tiff},
        {"BigTIFF little-endian", QByteArray("II+\0", 4), Id::Tiff},
        {"BigTIFF big-endian", QByteArray("MM\0+", 4), Id::Tiff},
        {"GIF87a", "GIF87a", Id::Gif},
        {"GIF89a", "GIF89a", Id::Gif},
        {"WebP", QByteArray("RIFF\x10\0\0\0WEBPVP8L", 16), Id::Webp},
        {"PBM", "P1\n", Id::Pnm},
        {"PPM", "P6 ", Id::Pnm},
        {"icon", QByteArray("\0\0\1\0\1\0", 6), Id::Icon},
        {"enhanced metafile", QByteArray("\1\0\0\0", 4) + QByteArray(36, '\0') + QByteArray(" EMF"),
         Id::Emf},
        {"placeable metafile", "\xD7\xCD\xC6\x9A", Id::Wmf},
        {"plain metafile", QByteArray("\1\0\x09\0\0\x03", 6), Id::Wmf},
    };
    for (const auto& row : rows) {
        const PictureFormat* format = RecogniseFormat(row.head);
        ASSERT_NE(format, nullptr) << row.name;
        EXPECT_EQ(format->id, row.id) << row.name;
    }
}

TEST(PictureFormat, NothingElseIsAPicture) {
    for (const QByteArray& head :
         {QByteArray(), QByteArray("B"), QByteArray("hello"), QByteArray("P7\n"),
          QByteArray("RIFF\x10\0\0\0WAVE", 12), QByteArray("\0\0\2\0\1\0", 6),
          QByteArray("\1\0\0\0", 4) + QByteArray(36, '\0') + QByteArray("XEMF")})
        EXPECT_EQ(RecogniseFormat(head), nullptr) << head.toHex().toStdString();
}

TEST(PictureFormat, ExtensionsNameTheirFormatInAnyCase) {
    EXPECT_EQ(FormatForExtension(u"TIFF")->id, Id::Tiff);
    EXPECT_EQ(FormatForExtension(u"jpeg")->id, Id::Jpeg);
    EXPECT_EQ(FormatForExtension(u"Pgm")->id, Id::Pnm);
    EXPECT_EQ(FormatForExtension(u"txt"), nullptr);
    EXPECT_EQ(FormatForExtension(u""), nullptr);
}

TEST(PictureFormat, OnlyLosslessFormatsThatKeepOneBitAreWritten) {
    QList<Id> writable;
    for (const PictureFormat& format : PictureFormats())
        if (format.writable)
            writable << format.id;
    EXPECT_EQ(writable, QList<Id>({Id::Bmp, Id::Png, Id::Tiff}));
    EXPECT_TRUE(FormatForExtension(u"jpg")->lossy);
}

} // namespace
