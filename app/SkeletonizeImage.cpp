#include "SkeletonizeImage.h"

#include "BitmapSurfaces.h"

void Skeletonize(const TBitmap* source, TImage* target) {
    target->SetWidth(source->Width());
    target->SetHeight(source->Height());
    TBitmap* result = target->Picture()->Bitmap();
    SkeletonizeBitmap(*source, *result);
    result->Changed();
}
