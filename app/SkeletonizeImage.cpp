#include "SkeletonizeImage.h"

#include "BitmapSurfaces.h"
#include "Skeletonize.h"
#include "core/Exception.h"

#include <new>

void Skeletonize(const TBitmap* source, TImage* target) {
    target->SetWidth(source->Width());
    target->SetHeight(source->Height());
    TBitmap* result = target->Picture()->Bitmap();
    BitmapTarget surface(*result);
    try {
        skel::Skeletonize(BitmapSource(*source), surface);
    } catch (const std::bad_alloc&) {
        throw Exception(QStringLiteral("Out of memory"));
    }
    result->Changed();
}
