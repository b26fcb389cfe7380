#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include <QByteArray>
#include <QtGlobal>

// Little- and big-endian numbers in byte buffers.
namespace bytes {

template <typename T> void appendLittle(QByteArray &out, T value)
{
    char raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
#if Q_BYTE_ORDER == Q_BIG_ENDIAN
    std::reverse(raw, raw + sizeof(T));
#endif
    out.append(raw, static_cast<int>(sizeof(T)));
}

template <typename T> void appendBig(QByteArray &out, T value)
{
    char raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    for (std::size_t i = 0; i < sizeof(T) / 2; ++i)
        std::swap(raw[i], raw[sizeof(T) - 1 - i]);
#endif
    out.append(raw, static_cast<int>(sizeof(T)));
}

template <typename T> T readLittle(const char *raw)
{
    char copy[sizeof(T)];
    std::memcpy(copy, raw, sizeof(T));
#if Q_BYTE_ORDER == Q_BIG_ENDIAN
    std::reverse(copy, copy + sizeof(T));
#endif
    T value;
    std::memcpy(&value, copy, sizeof(T));
    return value;
}

template <typename T> T readBig(const char *raw)
{
    char copy[sizeof(T)];
    std::memcpy(copy, raw, sizeof(T));
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    for (std::size_t i = 0; i < sizeof(T) / 2; ++i)
        std::swap(copy[i], copy[sizeof(T) - 1 - i]);
#endif
    T value;
    std::memcpy(&value, copy, sizeof(T));
    return value;
}

// text as exactly width bytes: cut, or padded with NUL bytes.
inline void appendFixedText(QByteArray &out, const QByteArray &text, int width)
{
    QByteArray field = text.left(width);
    field.append(QByteArray(width - field.size(), '\0'));
    out.append(field);
}

} // namespace bytes
