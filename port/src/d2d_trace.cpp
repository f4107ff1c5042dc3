// Trace lines of the drawing calls: fields separated by single spaces,
// numbers as %.9g so a float prints exactly.
#include <charconv>
#include <cstdio>

#include "d2d_objects.h"

namespace port::detail {
namespace {

// Widest field: a space and a %.9g double ("-1.23456789e-308") or a long.
constexpr size_t kFieldRoom = 32;

}  // namespace

TraceLine::TraceLine(std::ostream* out, const char* call) : out_(out)
{
    if (out_) {
        Word(call);
    }
}

TraceLine::~TraceLine()
{
    if (out_) {
        MakeRoom(1);
        buffer_[length_++] = '\n';
        Flush();
    }
}

void TraceLine::Number(double value)
{
    if (out_) {
        // to_chars with a precision formats exactly as %.9g does, many times
        // faster; strands trace thousands of numbers a frame.
        MakeRoom(kFieldRoom);
        buffer_[length_++] = ' ';
        const auto result =
            std::to_chars(buffer_ + length_, buffer_ + sizeof buffer_, value, std::chars_format::general, 9);
        length_ = static_cast<size_t>(result.ptr - buffer_);
    }
}

void TraceLine::Integer(long value)
{
    if (out_) {
        MakeRoom(kFieldRoom);
        length_ += std::snprintf(buffer_ + length_, sizeof buffer_ - length_, " %ld", value);
    }
}

void TraceLine::Hex(uint32_t value)
{
    if (out_) {
        MakeRoom(kFieldRoom);
        length_ += std::snprintf(buffer_ + length_, sizeof buffer_ - length_, " 0x%08X", static_cast<unsigned>(value));
    }
}

// The first word of a line (the call's name) has no space before it.
void TraceLine::Word(const char* word)
{
    if (!out_) {
        return;
    }
    if (!first_) {
        MakeRoom(1);
        buffer_[length_++] = ' ';
    }
    first_ = false;
    for (const char* c = word; *c != '\0'; ++c) {
        MakeRoom(1);
        buffer_[length_++] = *c;
    }
}

void TraceLine::MakeRoom(size_t bytes)
{
    if (length_ + bytes >= sizeof buffer_) {
        Flush();
    }
}

void TraceLine::Flush()
{
    out_->write(buffer_, static_cast<std::streamsize>(length_));
    length_ = 0;
}

}  // namespace port::detail
