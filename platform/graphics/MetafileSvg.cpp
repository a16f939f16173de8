#include "graphics/MetafileSvg.h"

#include <cstdlib>
#include <emf2svg.h>
#include <libwmf/api.h>
#include <libwmf/svg.h>
#include <memory>

QByteArray EnhancedMetafileToSvg(const QByteArray& emf, QSize size) {
    // The converter takes its input as writable memory.
    QByteArray input = emf;
    generatorOptions options{};
    options.nameSpace = nullptr;
    options.svgDelimiter = true;
    options.imgWidth = size.width();
    options.imgHeight = size.height();
    char* svg = nullptr;
    std::size_t length = 0;
    const int ok =
        emf2svg(input.data(), static_cast<std::size_t>(input.size()), &svg, &length, &options);
    const std::unique_ptr<char, decltype(&std::free)> owned(svg, &std::free);
    if (!ok || svg == nullptr)
        return {};
    return QByteArray(svg, static_cast<qsizetype>(length));
}

QByteArray WindowsMetafileToSvg(const QByteArray& wmf) {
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
    QByteArray input = wmf;
    if (wmf_mem_open(api, reinterpret_cast<unsigned char*>(input.data()), input.size()) !=
        wmf_E_None)
        return {};
    wmfD_Rect bounds{};
    if (wmf_scan(api, 0, &bounds) != wmf_E_None) {
        wmf_mem_close(api);
        return {};
    }
    wmf_svg_t* device = WMF_SVG_GetData(api);
    device->out = wmf_stream_create(api, nullptr);
    device->bbox = bounds;
    wmf_display_size(api, &device->width, &device->height, 96, 96);
    const bool played = wmf_play(api, 0, &bounds) == wmf_E_None;
    char* svg = nullptr;
    unsigned long length = 0;
    wmf_stream_destroy(api, device->out, &svg, &length);
    wmf_mem_close(api);
    if (!played || svg == nullptr)
        return {};
    return QByteArray(svg, static_cast<qsizetype>(length));
}
