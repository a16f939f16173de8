/*
 * Hands each input, uncopied, to ReadIcon and ignores the picture; an Exception is a normal
 * rejection, anything else escapes.
 */
#include "core/Exception.h"
#include "graphics/IconReader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        ReadIcon(QByteArray::fromRawData(reinterpret_cast<const char*>(data),
                                         static_cast<qsizetype>(size)));
    } catch (const Exception&) {
    }
    return 0;
}
