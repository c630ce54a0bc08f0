/*
 * Builds the two halves of the self-check's fixture: a rich signature on the pasteboard and a
 * draft that Mail opens through a script. The signature is composed in a text document, exported
 * as HTML and paired with a hand-built plain text of the same lines. The script runs on a serial
 * worker while the awaiting coroutine stays on its own thread, and failures come back as refusals.
 * The two halves do not depend on each other, so the caller chooses their order.
 */
#include "InsertionFixtureCreator.h"

#include "ScrivlaCore/Compose/InsertionRefusal.h"
#include "ScrivlaCore/Compose/MailInsertionFixture.h"
#include "ScrivlaCore/Support/Error.h"

#include <QBuffer>
#include <QColor>
#include <QCoroFuture>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>

namespace scrivla {

using platform::AppleEventDescriptor;
using platform::ScriptResult;

namespace {

// The platform's purple and teal.
const QColor systemPurple(175, 82, 222);
const QColor systemTeal(48, 176, 199);

QFont systemFont(qreal pointSize, bool bold = false)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

QByteArray pngOf(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // Opening the buffer and encoding can each fail by return value; both become one exception, so
    // an empty or partial image does not reach the signature.
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        throw GenericError(QStringLiteral("The test logo could not be encoded."));
    return bytes;
}

struct TestSignature {
    QByteArray html;
    QString plainText;
};

// The test logo, 100 × 32, drawn.
QImage testLogo()
{
    constexpr int width = 100;
    constexpr int height = 32;
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(systemTeal);
    painter.drawRoundedRect(QRectF(0, 0, width, height), 7, 7);

    // The logo's units are points: its 12-point text is 12 units high.
    QFont font = systemFont(12, true);
    // Setting a pixel size replaces the point size given above, so the text height no longer
    // depends on the screen's resolution.
    font.setPixelSize(12);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // Drawn at (11, 10) measured from the bottom-left corner, as the logo's
    // drawing space counts.
    const QFontMetricsF metrics(font);
    // Painter coordinates count down from the top, so the bottom offset is taken from the height.
    // With a descent of 3 the baseline lies at 32 - 10 - 3 = 19, and the lowest part of the glyphs
    // ends 10 units above the bottom edge.
    const qreal baseline = height - 10 - metrics.descent();
    painter.drawText(QPointF(11, baseline), QStringLiteral("TEST LOGO"));
    return image;
}

TestSignature testSignature()
{
    const QString lf(QLatin1Char('\n'));
    const QString objectReplacement(QChar(0xFFFC));
    const QString name = QStringLiteral("Scrivla Test");
    const QString link = QStringLiteral("Example link");
    const QString quoted = QStringLiteral("Quoted test conversation remains below.");

    QTextDocument document;
    QTextCursor cursor(&document);
    QTextCharFormat body;
    body.setFont(systemFont(13));
    cursor.insertText(MailInsertionFixture::marker + lf + QStringLiteral("Kind regards,") + lf, body);
    QTextCharFormat nameFormat = body;
    nameFormat.setFont(systemFont(16, true));
    nameFormat.setForeground(systemPurple);
    cursor.insertText(name, nameFormat);
    // The line break is inserted in the body format, so the name's size and colour end with the
    // name.
    cursor.insertText(lf, body);

    QTextCharFormat linked;
    linked.setFont(systemFont(12));
    linked.setAnchor(true);
    linked.setAnchorHref(MailInsertionFixture::testLinkURL);
    cursor.insertText(link + lf, linked);

    // The logo travels inside the rich text itself.
    const QImage logo = testLogo();
    const QString logoSource = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(pngOf(logo).toBase64());
    // Registered under the same name the image format uses below, so the document finds the
    // picture without loading the data address itself.
    document.addResource(QTextDocument::ImageResource, QUrl(logoSource), logo);
    QTextImageFormat image;
    image.setName(logoSource);
    image.setWidth(logo.width());
    image.setHeight(logo.height());
    cursor.insertImage(image);
    // An empty format ends the image's formatting; the quoted line is then plain default text.
    cursor.insertText(lf + quoted + lf, QTextCharFormat());

    TestSignature signature;
    signature.html = document.toHtml().toUtf8();
    // Kept line for line in step with the insertions above. A change to the rich text must be made
    // here too, or the two forms of the one item no longer agree.
    signature.plainText = MailInsertionFixture::marker + lf + QStringLiteral("Kind regards,") + lf + name + lf + link
                          + lf + objectReplacement + lf + quoted + lf;
    return signature;
}

} // namespace

InsertionFixtureCreator::InsertionFixtureCreator(std::shared_ptr<platform::Scripting> scripting)
    : m_scripting(std::move(scripting)), m_worker(QStringLiteral("scrivla.insertionFixture"))
{
}

// Cancelling comes before the members go: it releases a script still waiting for Mail, so the
// worker's shutdown is not held up by it.
InsertionFixtureCreator::~InsertionFixtureCreator()
{
    m_lifetime.cancel();
}

void InsertionFixtureCreator::makeTestSignature(platform::Pasteboard& board)
{
    const TestSignature signature = testSignature();
    // The board is emptied before the write, so a refused write leaves it without the user's
    // earlier content.
    board.clearContents();
    const platform::PasteboardItem item{{
        {platform::htmlPasteboardType, signature.html},
        {platform::plainTextPasteboardType, signature.plainText.toUtf8()},
    }};
    if (!board.writeItems({item}))
        throw InsertionRefusal(InsertionRefusalCase::validationFailed);
}

platform::Script InsertionFixtureCreator::createScript()
{
    // The source holds only the fixture's own texts; the request carries them as data.
    platform::ScriptRequest request;
    // Subject and recipient travel as typed values beside the script source, so their text needs
    // no quoting inside the script.
    request.kind = platform::MailScriptKind::createOutgoingMessage;
    request.values.emplace(platform::scriptValue::subject, AppleEventDescriptor(MailInsertionFixture::subject));
    request.values.emplace(platform::scriptValue::address, AppleEventDescriptor(MailInsertionFixture::testRecipient));
    return platform::Script{MailInsertionFixture::createScript, request};
}

QCoro::Task<void> InsertionFixtureCreator::createDraft(CancellationToken token)
{
    const LinkedToken alive(m_lifetime, token);
    // A token cancelled beforehand stops here, before a script is queued that could still open a
    // draft.
    alive.token().throwIfCancelled();
    // The job holds its own share of the scripting object and a stop token, and does not refer to
    // the creator itself.
    QFuture<ScriptResult> running = m_worker.run([scripting = m_scripting, release = alive.token().stopToken()] {
        return scripting->run(createScript(), release);
    });
    const ScriptResult result = co_await running;
    // Asked before the result is read: a released script may also report an error, and that must
    // surface as a cancellation, not as Mail refusing.
    alive.token().throwIfCancelled();
    if (!result)
        throw InsertionRefusal(result.error().number == platform::ScriptError::syntaxError
                                   ? InsertionRefusalCase::validationFailed
                                   : InsertionRefusalCase::noCompose);
}

} // namespace scrivla
