#include "SkeletonizeFile.h"

#include "BitmapSurfaces.h"
#include "PictureAsBitmap.h"
#include "Skeletonize.h"
#include "core/Exception.h"
#include "graphics/TPicture.h"

#include <new>

qint64 SkeletonizeFile(const QString& input, const QString& output) {
    const TBitmap source = LoadAsBitmap(input);
    TPicture result;
    BitmapTarget target(*result.Bitmap());
    try {
        skel::Skeletonize(BitmapSource(source), target);
    } catch (const std::bad_alloc&) {
        throw Exception(QStringLiteral("Out of memory"));
    }
    result.SaveToFile(output);
    return qint64(source.Width()) * source.Height();
}
