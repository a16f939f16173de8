#include "graphics/TiffDevice.h"

#include <cstdio>
#include <memory>
#include <string>

namespace {

// The device and where the TIFF starts in it: libtiff's offsets count from there.
struct Handle {
    QIODevice& device;
    qint64 start;
};

Handle& Of(thandle_t handle) {
    return *static_cast<Handle*>(handle);
}

tmsize_t Read(thandle_t handle, void* data, tmsize_t size) {
    return Of(handle).device.read(static_cast<char*>(data), size);
}

tmsize_t Write(thandle_t handle, void* data, tmsize_t size) {
    return Of(handle).device.write(static_cast<const char*>(data), size);
}

toff_t Seek(thandle_t handle, toff_t offset, int whence) {
    Handle& h = Of(handle);
    const auto by = static_cast<qint64>(offset);
    qint64 to = h.start + by;
    if (whence == SEEK_CUR)
        to = h.device.pos() + by;
    else if (whence == SEEK_END)
        to = h.device.size() + by;
    if (to < h.start || !h.device.seek(to))
        return static_cast<toff_t>(-1);
    return static_cast<toff_t>(to - h.start);
}

toff_t Size(thandle_t handle) {
    return static_cast<toff_t>(Of(handle).device.size() - Of(handle).start);
}

int Close(thandle_t handle) {
    delete static_cast<Handle*>(handle);
    return 0;
}

// Pictures are read through the device, never mapped: a mapped file would
// count whole in the memory a large picture takes.
int Map(thandle_t, void**, toff_t*) {
    return 0;
}
void Unmap(thandle_t, void*, toff_t) {}

int Drop(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

} // namespace

TIFF* OpenTiff(QIODevice& device, const char* mode) {
    auto handle = std::make_unique<Handle>(Handle{device, device.pos()});
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options)
        return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options, Drop, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, Drop, nullptr);
    const std::string noMapping = std::string(mode) + "m";
    TIFF* tiff = TIFFClientOpenExt("picture", noMapping.c_str(), handle.get(), Read, Write, Seek,
                                   Close, Size, Map, Unmap, options);
    TIFFOpenOptionsFree(options);
    if (tiff)
        handle.release(); // Close frees it
    return tiff;
}
