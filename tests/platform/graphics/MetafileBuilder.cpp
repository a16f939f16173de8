#include "MetafileBuilder.h"

#include "ByteWriter.h"

QByteArray EnhancedMetafile() {
    const QByteArray records = ByteWriter()
                                   .U32({37, 12, 0x80000004})     // select the black stock brush
                                   .U32({43, 24, 10, 10, 90, 40}) // rectangle
                                   .U32({14, 20, 0, 16, 20})      // end of file
                                   .Bytes();
    const int total = 88 + static_cast<int>(records.size());
    return ByteWriter()
        .U32({1, 88})
        .U32({0, 0, 99, 49})    // bounds in pixels
        .U32({0, 0, 1000, 500}) // frame in hundredths of a millimetre
        .U32({0x464D4520, 0x10000, total, 4})
        .U16({1, 0})
        .U32({0, 0, 0})
        .U32({1000, 1000, 100, 100}) // reference device: pixels, millimetres
        .Raw(records)
        .Bytes();
}

QByteArray WindowsMetafile(bool placeable) {
    const QByteArray records = ByteWriter()
                                   .U32({5})
                                   .U16({0x020B, 0, 0}) // window origin
                                   .U32({5})
                                   .U16({0x020C, 720, 1440}) // window extent
                                   .U32({7})
                                   .U16({0x02FC, 0})
                                   .U32({0})
                                   .U16({0}) // black brush
                                   .U32({4})
                                   .U16({0x012D, 0}) // select it
                                   .U32({7})
                                   .U16({0x041B, 600, 1300, 100, 100}) // rectangle
                                   .U32({3})
                                   .U16({0}) // end of file
                                   .Bytes();
    const int words = static_cast<int>((18 + records.size()) / 2);
    const QByteArray metafile = ByteWriter()
                                    .U16({1, 9, 0x300})
                                    .U32({words})
                                    .U16({1})
                                    .U32({7})
                                    .U16({0})
                                    .Raw(records)
                                    .Bytes();
    if (!placeable)
        return metafile;
    ByteWriter header;
    header.U32({0x9AC6CDD7}).U16({0, 0, 0, 1440, 720, 1440}).U32({0});
    const QByteArray start = header.Bytes();
    int checksum = 0;
    for (int i = 0; i < start.size(); i += 2)
        checksum ^= static_cast<uchar>(start[i]) | static_cast<uchar>(start[i + 1]) << 8;
    return header.U16({checksum}).Raw(metafile).Bytes();
}
