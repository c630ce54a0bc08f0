#pragma once
// Image bytes decoded to pixels, upright: the file's orientation applied.

#include <QByteArray>
#include <QImage>

#include <exception>

namespace scrivla::platform {

// Bytes that are not an image it can read, or an image too large to decode.
class ImageDecodeError : public std::exception {
public:
    const char* what() const noexcept override { return "the image could not be read"; }
};

class ImageSource {
public:
    // Declared sizes above this are refused before decoding.
    static constexpr qint64 maximumPixels = 64'000'000;

    virtual ~ImageSource() = default;
    // The full image (never an embedded thumbnail), orientation applied, then
    // scaled down, never up, to at most `maximumSide` pixels on its longest
    // side. Throws ImageDecodeError.
    virtual QImage decode(const QByteArray& bytes, int maximumSide) const = 0;
};

} // namespace scrivla::platform
