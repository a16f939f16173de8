#include "GuiPictures.h"

// The module's one exported symbol; --exclude-libs keeps the rest inside.
extern "C" Q_DECL_EXPORT const GuiPicturesEntry skeletonize_gui_pictures = {
    &OpenWholePages, &OpenTiffRows,       &TiffResultWriter,
    &TiffRowsWriter, &VolumeResultWriter, &ApplicationForFonts};
