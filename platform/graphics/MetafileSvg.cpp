#include "graphics/MetafileSvg.h"

#include "graphics/MetafileHeader.h"

#include <QtEndian>
#include <cstdlib>
#include <emf2svg.h>
#include <libwmf/api.h>
#include <libwmf/svg.h>
#include <memory>

namespace {

constexpr int EmfDescriptionLengthAt = 60;
constexpr int EmfDescriptionOffsetAt = 64;

} // namespace

QByteArray EnhancedMetafileToSvg(const QByteArray& emf, QSize size) {
    // The converter takes its input as writable memory.
    QByteArray input = emf;
    // The converter reads the description text wherever the header points,
    // past the end of the file if told to, and draws nothing from it.
    if (input.size() >= EmfDescriptionOffsetAt + 4) {
        qToLittleEndian<quint32>(0, input.data() + EmfDescriptionLengthAt);
        qToLittleEndian<quint32>(0, input.data() + EmfDescriptionOffsetAt);
    }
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

namespace {

// libwmf draws a placeable metafile in points and any other one in logical
// units. Left alone it crops the page to what is drawn; the frame keeps the
// picture where its header puts it.
wmfD_Rect DeviceFrame(const MetafileHeader& header, const wmfD_Rect& drawn) {
    if (header.logicalFrame.isEmpty())
        return drawn;
    const double scale = header.unitsPerInch > 0 ? 72.0 / header.unitsPerInch : 1.0;
    const QRectF frame(QPointF(header.logicalFrame.topLeft()) * scale,
                       QSizeF(header.logicalFrame.size()) * scale);
    wmfD_Rect device{};
    device.TL.x = static_cast<float>(frame.left());
    device.TL.y = static_cast<float>(frame.top());
    device.BR.x = static_cast<float>(frame.right());
    device.BR.y = static_cast<float>(frame.bottom());
    return device;
}

} // namespace

QByteArray WindowsMetafileToSvg(const QByteArray& wmf, const MetafileHeader& header) {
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
    device->bbox = DeviceFrame(header, bounds);
    device->width = static_cast<unsigned int>(header.size.width());
    device->height = static_cast<unsigned int>(header.size.height());
    // The player writes the drawn area back into its rectangle argument.
    const bool played = wmf_play(api, 0, &bounds) == wmf_E_None;
    char* svg = nullptr;
    unsigned long length = 0;
    wmf_stream_destroy(api, device->out, &svg, &length);
    wmf_mem_close(api);
    if (!played || svg == nullptr)
        return {};
    return QByteArray(svg, static_cast<qsizetype>(length));
}
