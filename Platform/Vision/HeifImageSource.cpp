/*
 * Decodes image bytes by trying Qt's reader first and libheif only when Qt does not recognise the
 * format. Either way the declared size is checked before any pixels are decoded, and the result is
 * scaled down last. Failures on both paths end as ImageDecodeError.
 */
#include "HeifImageSource.h"

#include <libheif/heif.h>

#include <QBuffer>
#include <QImageReader>

#include <memory>

namespace scrivla::platform {

namespace {

// The longest side libheif accepts; no image within our pixel limit has a
// side much longer than a phone panorama's.
constexpr int heifSideLimit = 64'000;

// The sides are 64-bit so that the product cannot overflow: 64,000 x 64,000 is about 4.1 billion,
// too much for an int. 8000 x 8000 just passes, 8001 x 8000 does not.
bool withinPixelLimit(qint64 width, qint64 height)
{
    return width > 0 && height > 0 && width * height <= ImageSource::maximumPixels;
}

QImage scaledDown(QImage image, int maximumSide)
{
    // A failed `QImageReader::read()` returns a null image, which becomes an exception here. With
    // a maximum of 1000, 4000 x 3000 becomes 1000 x 750.
    if (image.isNull())
        throw ImageDecodeError();
    if (std::max(image.width(), image.height()) > maximumSide)
        image = image.scaled(maximumSide, maximumSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

struct ContextDeleter {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleDeleter {
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct ImageDeleter {
    void operator()(heif_image* image) const { heif_image_release(image); }
};
struct OptionsDeleter {
    void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
};

QImage decodeHeif(const QByteArray& bytes)
{
    std::unique_ptr<heif_context, ContextDeleter> context(heif_context_alloc());
    if (!context)
        throw ImageDecodeError();
    heif_context_set_maximum_image_size_limit(context.get(), heifSideLimit);
    // The context reads straight from `bytes`, which must stay alive and unchanged as long as the
    // context does.
    if (heif_context_read_from_memory_without_copy(context.get(), bytes.constData(), size_t(bytes.size()), nullptr).code
        != heif_error_Ok)
        throw ImageDecodeError();
    heif_image_handle* rawHandle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &rawHandle).code != heif_error_Ok || !rawHandle)
        throw ImageDecodeError();
    std::unique_ptr<heif_image_handle, HandleDeleter> handle(rawHandle);
    if (!withinPixelLimit(heif_image_handle_get_width(handle.get()), heif_image_handle_get_height(handle.get())))
        throw ImageDecodeError();

    // Rotation and mirroring are applied by default.
    std::unique_ptr<heif_decoding_options, OptionsDeleter> options(heif_decoding_options_alloc());
    heif_image* rawImage = nullptr;
    if (heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, options.get()).code
            != heif_error_Ok
        || !rawImage)
        throw ImageDecodeError();
    std::unique_ptr<heif_image, ImageDeleter> image(rawImage);
    const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    // Checked again, because the copy below relies on the decoded size, not the declared one.
    if (!plane || !withinPixelLimit(width, height))
        throw ImageDecodeError();
    // The QImage only borrows the plane, which is freed with `image` on return, so the pixels are
    // copied out. Rows may be padded, hence the stride.
    return QImage(plane, width, height, stride, QImage::Format_RGBA8888).copy();
}

} // namespace

QImage HeifImageSource::decode(const QByteArray& bytes, int maximumSide) const
{
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Once Qt recognises the format, a later failure throws and libheif is not tried.
    if (reader.canRead()) {
        // Declared size first: a small file can claim a huge image.
        const QSize declared = reader.size();
        if (!declared.isValid() || !withinPixelLimit(declared.width(), declared.height()))
            throw ImageDecodeError();
        // Must be set before `read()`. A quarter turn swaps the sides but keeps their product, so
        // the check above still holds.
        reader.setAutoTransform(true);
        return scaledDown(reader.read(), maximumSide);
    }
    return scaledDown(decodeHeif(bytes), maximumSide);
}

} // namespace scrivla::platform
