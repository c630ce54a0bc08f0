#pragma once
// Images through QImageReader, and HEIC through libheif when Qt cannot read
// the bytes. libheif's headers stay in the .cpp.

#include "ImageSource.h"

namespace scrivla::platform {

class HeifImageSource final : public ImageSource {
public:
    QImage decode(const QByteArray& bytes, int maximumSide) const override;
};

} // namespace scrivla::platform
