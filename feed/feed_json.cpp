// JSON text of the feed's messages, written straight into a buffer: a message is formatted on the
// station's own thread for every measurement, so this avoids the general formatting functions.
#include "feed/feed_internal.h"
#include "runtime/sys/sys.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace feed_detail {

// The check keeps one byte of the buffer free after the text. A piece that does not fit is dropped
// whole and clears ok_, but a shorter piece after it may still go in, so the text is complete only
// while ok_ holds.
Json& Json::put(char c) {
    if (length_ + 1 >= size_) {
        ok_ = false;
        return *this;
    }
    buf_[length_++] = c;
    return *this;
}

// Takes the bytes as they are, with no quoting or escaping, and copies either all of them or none.
Json& Json::raw(const char* text, std::size_t length) {
    if (length_ + length >= size_) {
        ok_ = false;
        return *this;
    }
    std::memcpy(buf_ + length_, text, length);
    length_ += length;
    return *this;
}

Json& Json::raw(const char* text) {
    return raw(text, std::strlen(text));
}

Json& Json::key(const char* name) {
    return keyOf(name, std::strlen(name));
}

// The name is not escaped, so it must hold no quote, backslash or control character. The 3 in the
// room needed stands for two quotes and the colon: "seq" takes 6 bytes, or 7 with the comma.
Json& Json::keyOf(const char* name, std::size_t length) {
    // ,"name": written in place, with one check of the room left: a message has two dozen keys.
    const std::size_t need = length + 3 + (first_ ? 0 : 1);
    if (length_ + need >= size_) {
        ok_ = false;
        return *this;
    }
    char* p = buf_ + length_;
    if (!first_)
        *p++ = ',';
    first_ = false;
    *p++ = '"';
    std::memcpy(p, name, length);
    p += length;
    *p++ = '"';
    *p++ = ':';
    length_ = static_cast<std::size_t>(p - buf_);
    return *this;
}

// Writes only the comma that parts array elements; the value is the caller's next call.
Json& Json::element() {
    if (!first_)
        put(',');
    first_ = false;
    return *this;
}

Json& Json::integer(long long value) {
    char digits[24];
    std::size_t n = sizeof digits;
    // Negating as unsigned keeps the smallest long long defined, whose magnitude does not fit the
    // signed type.
    unsigned long long magnitude =
        value < 0 ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    // Digits are filled in from the back, and the do loop gives 0 its one digit. -120 stores 0, 2,
    // 1 and then the sign.
    do {
        digits[--n] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude > 0);
    if (value < 0)
        digits[--n] = '-';
    return raw(digits + n, sizeof digits - n);
}

Json& Json::number(double value) {
    // JSON has no notation for NaN or infinity.
    if (!std::isfinite(value))
        return null();
    // Whole values below 1e15 keep every digit: 1234567 stays 1234567, where %.6g would give
    // 1.23457e+06. The limit also keeps the cast within long long.
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        return integer(static_cast<long long>(value));
    char text[32];
    int n = std::snprintf(text, sizeof text, "%.6g", value);
    return raw(text, static_cast<std::size_t>(n));
}

namespace {
const char* escapeOf(unsigned char c, char* scratch) {
    switch (c) {
    case '"':
        return "\\\"";
    case '\\':
        return "\\\\";
    case '\n':
        return "\\n";
    case '\r':
        return "\\r";
    case '\t':
        return "\\t";
    default:
        if (c < 0x20 || c == 0x7F) {
            std::snprintf(scratch, 8, "\\u%04x", c);
            return scratch;
        }
        return nullptr;
    }
}
} // namespace

// Latin-1 codes equal the Unicode code points, so each byte from 0x80 up becomes two UTF-8 bytes:
// 0xE9 gives 0xC3 0xA9.
Json& Json::latin1(const char* text) {
    put('"');
    char scratch[8];
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        if (*p >= 0x80) {
            put(static_cast<char>(0xC0 | (*p >> 6)));
            put(static_cast<char>(0x80 | (*p & 0x3F)));
        } else if (const char* e = escapeOf(*p, scratch)) {
            raw(e);
        } else {
            put(static_cast<char>(*p));
        }
    }
    return put('"');
}

// Bytes from 0x80 up pass unchanged, so the text must already be valid UTF-8. A NUL inside it is
// escaped, not taken as the end.
Json& Json::utf8(const std::string& text) {
    put('"');
    char scratch[8];
    for (unsigned char c : text) {
        if (const char* e = c < 0x80 ? escapeOf(c, scratch) : nullptr)
            raw(e);
        else
            put(static_cast<char>(c));
    }
    return put('"');
}

void IsoTimeNow(char* out, std::size_t size) {
    if (size == 0)
        return;
    const long long sinceEpochMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::system_clock::now().time_since_epoch())
                                       .count();
    const long long second = sinceEpochMs / 1000;
    // Date, time of day and UTC offset change once a second, measurements come thousands of times
    // a second: the local time is worked out once a second and only the milliseconds each time.
    thread_local long long cachedSecond = -1;
    thread_local char head[40]; // up to the seconds' point
    thread_local char offset[48];
    if (second != cachedSecond) {
        SysDateTime local;
        SysLocalTime(second, local);
        long minutes = local.utcOffsetSeconds / 60;
        const char sign = minutes < 0 ? '-' : '+';
        // The sign is taken off first, or both parts would print negative: -12600 seconds is -210
        // minutes and gives -03:30.
        if (minutes < 0)
            minutes = -minutes;
        std::snprintf(head, sizeof head, "%04d-%02d-%02dT%02d:%02d:%02d.", local.year, local.month, local.day,
                      local.hour, local.minute, local.second);
        std::snprintf(offset, sizeof offset, "%c%02ld:%02ld", sign, minutes / 60, minutes % 60);
        cachedSecond = second;
    }
    const long ms = static_cast<long>(sinceEpochMs % 1000);
    char text[96];
    std::size_t n = std::strlen(head);
    std::memcpy(text, head, n);
    // Milliseconds keep their leading zeros: 7 is written as 007.
    text[n++] = static_cast<char>('0' + ms / 100);
    text[n++] = static_cast<char>('0' + ms / 10 % 10);
    text[n++] = static_cast<char>('0' + ms % 10);
    const std::size_t o = std::strlen(offset);
    std::memcpy(text + n, offset, o + 1);
    n += o;
    // A small buffer gets the text cut short but still terminated; the usual 29 characters need 30
    // bytes.
    const std::size_t copied = std::min(n, size - 1);
    std::memcpy(out, text, copied);
    out[copied] = '\0';
}

// Converts as Json::latin1 does but adds no quotes or escapes, so the result still has to go
// through Json::utf8 to become a JSON string.
std::string Latin1ToUtf8(const char* text) {
    std::string out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        if (*p >= 0x80) {
            out += static_cast<char>(0xC0 | (*p >> 6));
            out += static_cast<char>(0x80 | (*p & 0x3F));
        } else {
            out += static_cast<char>(*p);
        }
    }
    return out;
}
} // namespace feed_detail
