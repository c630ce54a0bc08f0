#include "InMemoryScreenCapture.h"

namespace scrivla::platform {

QList<ScreenInfo> InMemoryScreenCapture::screens() const
{
    ++m_listings;
    if (duringListing)
        duringListing();
    if (listingError)
        throw *listingError;
    return screenList;
}

QCoro::Task<QImage> InMemoryScreenCapture::grab(quint32 screenId, QSize pixelSize)
{
    m_grabs.append({screenId, pixelSize});
    if (duringGrab)
        duringGrab();
    if (grabError)
        throw *grabError;
    // A copy: co_return of a member would move from it.
    QImage shot = image;
    co_return shot;
}

} // namespace scrivla::platform
