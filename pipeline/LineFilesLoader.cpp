// Lines files for a program: the module beside it, loaded when lines are first written.
#include "LineFilesModule.h"
#include "core/Exception.h"

#include <dlfcn.h>

void WriteLinesFile(const QString& path, const std::vector<PictureLines>& pictures) {
    // $ORIGIN is the program's folder, as for the GUI pictures' module.
    static const LineFilesEntry* const entry = [] {
        void* module = dlopen("$ORIGIN/" SKEL_LINES_MODULE, RTLD_NOW | RTLD_LOCAL);
        void* symbol = module ? dlsym(module, kLineFilesEntry) : nullptr;
        if (!symbol)
            throw Exception(QStringLiteral("Cannot load the writers of lines files (%1); the "
                                           "installation is incomplete")
                                .arg(QString::fromLocal8Bit(dlerror())),
                            Exception::Kind::Installation);
        return static_cast<const LineFilesEntry*>(symbol);
    }();
    entry->writeLinesFile(path, pictures);
}
