#pragma once
// Pieces shared by the files of the recording folder.
#include "recording/recording.h"
#include "ui/config_controls.h"

#include <charconv>
#include <cstddef>
#include <cstring>

namespace recording_detail {
// Appends texts to a fixed buffer, always NUL-terminated; remembers when something did not fit.
class TextBuilder {
  public:
    TextBuilder(char* buffer, std::size_t capacity) : buffer_(buffer), capacity_(capacity) {
        buffer_[0] = '\0';
    }
    TextBuilder& add(const char* text) { return add(text, std::strlen(text)); }
    TextBuilder& add(const char* text, std::size_t count) {
        std::size_t room = capacity_ - 1 - length_;
        if (count > room) {
            count = room;
            overflow_ = true;
        }
        std::memcpy(buffer_ + length_, text, count);
        length_ += count;
        buffer_[length_] = '\0';
        return *this;
    }
    TextBuilder& add(char c) { return add(&c, 1); }
    TextBuilder& addInt(long value) {
        char digits[24];
        auto result = std::to_chars(digits, digits + sizeof digits, value);
        return add(digits, static_cast<std::size_t>(result.ptr - digits));
    }
    std::size_t length() const { return length_; }
    bool overflow() const { return overflow_; }
    char last() const { return length_ ? buffer_[length_ - 1] : '\0'; }

  private:
    char* buffer_;
    std::size_t capacity_;
    std::size_t length_ = 0;
    bool overflow_ = false;
};

// Copies text into a buffer of `size` bytes, cut to fit.
inline void CopyText(char* out, std::size_t size, const char* text) {
    std::size_t n = std::strlen(text);
    if (n > size - 1)
        n = size - 1;
    std::memcpy(out, text, n);
    out[n] = '\0';
}

// The header of an output file for sensorName as WriteFileHeader writes it, in a buffer that the
// next call reuses; null when it does not fit.
const char* FileHeaderText(const char* sensorName, std::size_t* length);

void ResetFileNameState();
void ResetRowState();
} // namespace recording_detail
