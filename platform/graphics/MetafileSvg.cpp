#include "graphics/MetafileSvg.h"

#include <cstdlib>
#include <cstring>
#include <emf2svg.h>
#include <libwmf/api.h>
#include <libwmf/svg.h>
#include <memory>

namespace {

constexpr std::size_t EmfDescriptionLengthAt = 60;
constexpr std::size_t EmfDescriptionOffsetAt = 64;

} // namespace

std::string EnhancedMetafileToSvg(std::string emf, const MetafilePlacement& placement) {
    // The converter reads the description text wherever the header points,
    // past the end of the file if told to, and draws nothing from it.
    if (emf.size() >= EmfDescriptionOffsetAt + 4) {
        std::memset(emf.data() + EmfDescriptionLengthAt, 0, 4);
        std::memset(emf.data() + EmfDescriptionOffsetAt, 0, 4);
    }
    generatorOptions options{};
    options.nameSpace = nullptr;
    options.svgDelimiter = true;
    options.imgWidth = placement.width;
    options.imgHeight = placement.height;
    char* svg = nullptr;
    std::size_t length = 0;
    // The converter takes its input as writable memory.
    const int ok = emf2svg(emf.data(), emf.size(), &svg, &length, &options);
    const std::unique_ptr<char, decltype(&std::free)> owned(svg, &std::free);
    if (!ok || svg == nullptr)
        return {};
    return std::string(svg, length);
}

namespace {

// libwmf draws a placeable metafile in points and any other one in logical
// units. Left alone it crops the page to what is drawn; the frame keeps the
// picture where its header puts it.
wmfD_Rect DeviceFrame(const MetafilePlacement& placement, const wmfD_Rect& drawn) {
    if (placement.frameWidth <= 0 || placement.frameHeight <= 0)
        return drawn;
    const double scale = placement.unitsPerInch > 0 ? 72.0 / placement.unitsPerInch : 1.0;
    const double left = placement.frameLeft * scale;
    const double top = placement.frameTop * scale;
    wmfD_Rect device{};
    device.TL.x = static_cast<float>(left);
    device.TL.y = static_cast<float>(top);
    device.BR.x = static_cast<float>(left + placement.frameWidth * scale);
    device.BR.y = static_cast<float>(top + placement.frameHeight * scale);
    return device;
}

} // namespace

std::string WindowsMetafileToSvg(std::string wmf, const MetafilePlacement& placement) {
    wmfAPI_Options options{};
    options.function = wmf_svg_function;
    const unsigned long flags =
        WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
    wmfAPI* api = nullptr;
    if (wmf_api_create(&api, flags, &options) != wmf_E_None) {
        if (api != nullptr)
            wmf_api_destroy(api);
        return {};
    }
    const std::unique_ptr<wmfAPI, decltype(&wmf_api_destroy)> owned(api, &wmf_api_destroy);
    if (wmf_mem_open(api, reinterpret_cast<unsigned char*>(wmf.data()),
                     static_cast<long>(wmf.size())) != wmf_E_None)
        return {};
    wmfD_Rect bounds{};
    if (wmf_scan(api, 0, &bounds) != wmf_E_None) {
        wmf_mem_close(api);
        return {};
    }
    wmf_svg_t* device = WMF_SVG_GetData(api);
    device->out = wmf_stream_create(api, nullptr);
    device->bbox = DeviceFrame(placement, bounds);
    device->width = static_cast<unsigned int>(placement.width);
    device->height = static_cast<unsigned int>(placement.height);
    // The player writes the drawn area back into its rectangle argument.
    const bool played = wmf_play(api, 0, &bounds) == wmf_E_None;
    char* svg = nullptr;
    unsigned long length = 0;
    wmf_stream_destroy(api, device->out, &svg, &length);
    wmf_mem_close(api);
    if (!played || svg == nullptr)
        return {};
    return std::string(svg, length);
}
