// The program's whole pictures: the module beside it, loaded when first needed.
#include "WholePictures.h"
#include "core/Exception.h"

#include <dlfcn.h>

namespace {

const WholePicturesEntry& Entry() {
    // $ORIGIN is the program's folder, so the build tree and an installed
    // prefix both work; the path between them is set at configure time.
    static const WholePicturesEntry* const entry = [] {
        void* module = dlopen("$ORIGIN/" SKEL_WHOLE_PICTURES_MODULE, RTLD_NOW | RTLD_LOCAL);
        void* symbol = module ? dlsym(module, kWholePicturesEntry) : nullptr;
        if (!symbol)
            throw Exception(QStringLiteral("Cannot load the readers of whole pictures (%1); the "
                                           "installation is incomplete")
                                .arg(QString::fromLocal8Bit(dlerror())));
        return static_cast<const WholePicturesEntry*>(symbol);
    }();
    return *entry;
}

} // namespace

std::unique_ptr<WholePages> OpenWholePages(QIODevice& device, const ShapeSelection& selection,
                                           ResultStyle style) {
    return Entry().openWholePages(device, selection, style);
}

ResultWriter DrawnResultWriter(const skel::BinaryGrid& skeleton, ResultStyle style,
                               const PictureFormat& format) {
    return Entry().drawnResultWriter(skeleton, style, format);
}

std::unique_ptr<QCoreApplication> ApplicationForFonts(int& argc, char** argv) {
    return Entry().applicationForFonts(argc, argv);
}
