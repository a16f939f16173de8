// The metafile decoder: the bytes of one metafile on standard input, its SVG
// drawing on standard output. The converters are old C parsers of untrusted
// files, so this process confines itself before it reads a byte: a fault in
// them costs one picture, never the program that asked.
#include "graphics/MetafileDecoding.h"
#include "graphics/MetafileSandbox.h"
#include "graphics/MetafileSvg.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <unistd.h>

namespace {

bool ParseInt(const char* text, int& value) {
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol(text, &end, 10);
    // strtol tells of overflow through errno and does not clear it on success, hence the reset
    // above. An argument without digits leaves end at text, and "12px" leaves it at the p; both
    // are refused. The bounds of 2^30 make the cast to int lossless, and value is untouched on
    // failure.
    if (errno != 0 || end == text || *end != '\0' || parsed < -(1L << 30) || parsed > (1L << 30))
        return false;
    value = static_cast<int>(parsed);
    return true;
}

bool ReadAll(int fd, std::string& bytes) {
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        // End of file comes when the parent closes its socket, so an empty input also succeeds,
        // with no bytes.
        if (got == 0)
            return true;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A write to a pipe may take only part of the data; the next round goes on behind it.
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

int Usage() {
    static const char text[] =
        "usage: skeletonize-metafile-decoder emf WIDTH HEIGHT\n"
        "       skeletonize-metafile-decoder wmf WIDTH HEIGHT LEFT TOP FRAME-WIDTH FRAME-HEIGHT "
        "UNITS-PER-INCH\n"
        "Reads a metafile on standard input and writes its SVG drawing.\n";
    WriteAll(STDERR_FILENO, text, sizeof text - 1);
    return MetafileDecoderExit::Usage;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return Usage();
    const std::string format = argv[1];
    const bool enhanced = format == "emf";
    if (!enhanced && format != "wmf")
        return Usage();
    MetafilePlacement placement;
    int* const fields[] = {&placement.width,       &placement.height,     &placement.frameLeft,
                           &placement.frameTop,    &placement.frameWidth, &placement.frameHeight,
                           &placement.unitsPerInch};
    const int count = enhanced ? 2 : 7;
    // Counts the program name and the format too: 4 for emf, 9 for wmf.
    if (argc != 2 + count)
        return Usage();
    for (int i = 0; i < count; ++i)
        if (!ParseInt(argv[2 + i], *fields[i]))
            return Usage();

    const std::string refusal = EnterMetafileSandbox();
    if (!refusal.empty()) {
        // The parent puts the first line of this text into its exception.
        WriteAll(STDERR_FILENO, refusal.data(), refusal.size());
        return MetafileDecoderExit::NoSandbox;
    }
    try {
        std::string bytes;
        if (!ReadAll(STDIN_FILENO, bytes))
            return MetafileDecoderExit::Failed;
        const std::string svg = enhanced ? EnhancedMetafileToSvg(std::move(bytes), placement)
                                         : WindowsMetafileToSvg(std::move(bytes), placement);
        // Written only after the conversion has returned, and even before an empty SVG, so the
        // parent can tell a converter that gave up from a program that answered nothing.
        if (!WriteAll(STDOUT_FILENO, MetafileDecoderGreeting, sizeof MetafileDecoderGreeting - 1) ||
            !WriteAll(STDOUT_FILENO, svg.data(), svg.size()))
            return MetafileDecoderExit::Failed;
    } catch (const std::bad_alloc&) {
        // Under the address space limit a failed allocation in C++ code ends up here; its own exit
        // status lets the parent name the memory limit as the cause.
        return MetafileDecoderExit::OutOfMemory;
    }
    return MetafileDecoderExit::Decoded;
}
