#include "WholePictures.h"

// The module's one exported symbol; --exclude-libs keeps the rest inside.
extern "C" Q_DECL_EXPORT const WholePicturesEntry skeletonize_whole_pictures = {
    &OpenWholePages, &DrawnResultWriter, &ApplicationForFonts};
