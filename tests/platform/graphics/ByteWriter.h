#pragma once

#include <QByteArray>
#include <initializer_list>

// Little-endian byte strings for hand-made picture files.
class ByteWriter {
public:
    ByteWriter& U8(std::initializer_list<int> values) {
        for (int value : values)
            bytes_.append(static_cast<char>(value));
        return *this;
    }
    ByteWriter& U16(std::initializer_list<int> values) {
        for (int value : values)
            U8({value & 0xFF, (value >> 8) & 0xFF});
        return *this;
    }
    ByteWriter& U32(std::initializer_list<long long> values) {
        for (long long value : values)
            for (int shift = 0; shift < 32; shift += 8)
                bytes_.append(static_cast<char>((value >> shift) & 0xFF));
        return *this;
    }
    ByteWriter& Raw(const QByteArray& bytes) {
        bytes_.append(bytes);
        return *this;
    }
    QByteArray Bytes() const { return bytes_; }

private:
    QByteArray bytes_;
};
