#include "graphics/FileIo.h"

#include "core/Exception.h"

#include <QFile>
#include <QSaveFile>
#include <cerrno>
#include <sys/stat.h>

QByteArray ReadWholeFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot open file %1").arg(fileName), Exception::Kind::File);
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Exception(QStringLiteral("Cannot open file %1").arg(fileName), Exception::Kind::File);
    return bytes;
}

void WriteFileAtomically(const QString& fileName, const std::function<bool(QIODevice&)>& write) {
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw Exception(QStringLiteral("Cannot create file %1").arg(fileName),
                        Exception::Kind::File);
    if (!write(file) || !file.commit())
        throw Exception(
            QStringLiteral("Cannot write file %1: %2").arg(fileName, file.errorString()),
            Exception::Kind::File);
}

namespace {

constexpr char16_t EscapedByte = 0xDC00;

bool IsEscapedByte(QChar c) {
    return c.unicode() >= EscapedByte + 0x80 && c.unicode() <= EscapedByte + 0xFF;
}

// The length of the valid UTF-8 sequence at `at`, or 0.
int Utf8Length(const QByteArray& bytes, qsizetype at) {
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    const int length = lead < 0x80                    ? 1
                       : lead >= 0xC2 && lead <= 0xDF ? 2
                       : lead >= 0xE0 && lead <= 0xEF ? 3
                       : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                      : 0;
    if (length == 0 || at + length > bytes.size())
        return 0;
    for (int i = 1; i < length; ++i)
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
    // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
    const unsigned char second = byte(at + 1 < bytes.size() ? at + 1 : at);
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) ||
        (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second >= 0x90))
        return 0;
    return length;
}

} // namespace

QString DecodeFileName(const QByteArray& bytes) {
    QString name;
    for (qsizetype at = 0; at < bytes.size();) {
        const int length = Utf8Length(bytes, at);
        if (length == 0) {
            name += QChar(EscapedByte + static_cast<unsigned char>(bytes[at++]));
            continue;
        }
        name += QString::fromUtf8(bytes.constData() + at, length);
        at += length;
    }
    return name;
}

QByteArray EncodeFileName(const QString& name) {
    QByteArray bytes;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= name.size(); ++i) {
        if (i < name.size() && !IsEscapedByte(name[i]))
            continue;
        bytes += QStringView(name).mid(start, i - start).toUtf8();
        if (i < name.size())
            bytes += static_cast<char>(name[i].unicode() - EscapedByte);
        start = i + 1;
    }
    return bytes;
}

bool MakeFolders(const QString& path) {
    const QByteArray bytes = EncodeFileName(path);
    for (qsizetype end = 1; end <= bytes.size(); ++end) {
        if (end < bytes.size() && bytes[end] != '/')
            continue;
        const QByteArray folder = bytes.left(end);
        struct stat status {};
        if (stat(folder.constData(), &status) == 0
                ? !S_ISDIR(status.st_mode)
                : mkdir(folder.constData(), 0777) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

QString PrintableFileName(const QString& name) {
    QString printable;
    for (const QChar c : name) {
        if (!IsEscapedByte(c)) {
            printable += c;
            continue;
        }
        const int byte = c.unicode() - EscapedByte;
        printable += QStringLiteral("\\x") +
                     QString::number(byte, 16).toUpper().rightJustified(2, QLatin1Char('0'));
    }
    return printable;
}
