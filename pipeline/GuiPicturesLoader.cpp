// The program's pictures that need Qt's GUI library: the module beside it,
// loaded when a picture first needs it.
#include "GuiPictures.h"
#include "core/Exception.h"

#include <dlfcn.h>

namespace {

const GuiPicturesEntry& Entry() {
    // $ORIGIN is the program's folder, so the build tree and an installed
    // prefix both work; the path between them is set at configure time.
    static const GuiPicturesEntry* const entry = [] {
        void* module = dlopen("$ORIGIN/" SKEL_GUI_PICTURES_MODULE, RTLD_NOW | RTLD_LOCAL);
        void* symbol = module ? dlsym(module, kGuiPicturesEntry) : nullptr;
        if (!symbol)
            throw Exception(QStringLiteral("Cannot load the readers of this picture (%1); the "
                                           "installation is incomplete")
                                .arg(QString::fromLocal8Bit(dlerror())),
                            Exception::Kind::Installation);
        return static_cast<const GuiPicturesEntry*>(symbol);
    }();
    return *entry;
}

} // namespace

std::unique_ptr<WholePages> OpenWholePages(QIODevice& device, const ShapeSelection& selection,
                                           ResultStyle style, const PictureLimits& limits) {
    return Entry().openWholePages(device, selection, style, limits);
}

std::unique_ptr<PicturePages> OpenTiffRows(QIODevice& device) {
    return Entry().openTiffRows(device);
}

ResultWriter TiffResultWriter(const skel::BinaryGrid& skeleton, ResultStyle style, int dotsPerMetre,
                              const RowsWritten& written) {
    return Entry().tiffResultWriter(skeleton, style, dotsPerMetre, written);
}

ResultWriter TiffRowsWriter(int width, int height, RowPixels pixels, int dotsPerMetre,
                            std::function<void(int y, uchar* row)> fillRow, QByteArray icc) {
    return Entry().tiffRowsWriter(width, height, pixels, dotsPerMetre, std::move(fillRow),
                                  std::move(icc));
}

ResultWriter VolumeResultWriter(const skel::BitVolume& skeleton, ResultStyle style) {
    return Entry().volumeResultWriter(skeleton, style);
}

std::unique_ptr<QCoreApplication> ApplicationForFonts(int& argc, char** argv) {
    return Entry().applicationForFonts(argc, argv);
}
