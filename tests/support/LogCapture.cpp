/*
 * Diverts Qt's message handler for the capture's lifetime, storing the messages of one category
 * and passing others to the previous handler. The handler is a plain function, so it finds the
 * capture through a file-wide pointer, which is why two captures cannot overlap.
 */
#include "LogCapture.h"

#include <QLoggingCategory>

namespace scrivla::test {

namespace {
LogCapture* active = nullptr;
}

LogCapture::LogCapture(const char* category) : m_category(category)
{
    Q_ASSERT(!active);
    // Every level of the captured category is seen.
    QLoggingCategory::setFilterRules(QStringLiteral("%1=true").arg(QString::fromLatin1(category)));
    // Set before the handler is installed, because the handler drops messages while this is null.
    active = this;
    m_previous = qInstallMessageHandler(&LogCapture::handle);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(m_previous);
    active = nullptr;
    QLoggingCategory::setFilterRules(QString());
}

QList<QString> LogCapture::messages() const
{
    QList<QString> result;
    for (const Entry& entry : m_entries)
        result.append(entry.message);
    return result;
}

void LogCapture::handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (!active)
        return;
    if (context.category && active->m_category == context.category)
        active->m_entries.append({type, message});
    else if (active->m_previous)
        active->m_previous(type, context, message);
}

} // namespace scrivla::test
