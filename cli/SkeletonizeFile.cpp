#include "SkeletonizeFile.h"

#include "BitmapSurfaces.h"
#include "PictureAsBitmap.h"
#include "graphics/TPicture.h"

qint64 SkeletonizeFile(const QString& input, const QString& output) {
    const TBitmap source = LoadAsBitmap(input);
    TPicture result;
    SkeletonizeBitmap(source, *result.Bitmap());
    result.SaveToFile(output);
    return qint64(source.Width()) * source.Height();
}
