#pragma once
// Logging with a category per area ("scrivla.<area>").
//
// Values are private unless marked public: `Log::pub(x)` is written as is,
// `Log::priv(x)` as "<private>". Never log tokens, secrets or mail text as
// public values.
//
//   static const Log log("MailInsertion");
//   log.info(QStringLiteral("Request failed: path=%1 status=%2").arg(Log::pub(path), Log::pub(status)));

#include <QLoggingCategory>
#include <QString>

#include <memory>

namespace scrivla {

class Log {
public:
    explicit Log(const char* area);
    ~Log();
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    const QLoggingCategory& category() const;

    void debug(const QString& message) const;
    void info(const QString& message) const;
    void warning(const QString& message) const;
    void error(const QString& message) const;

    static QString pub(const QString& value) { return value; }
    static QString pub(qint64 value) { return QString::number(value); }
    static QString pub(int value) { return QString::number(value); }
    static QString pub(double value) { return QString::number(value); }
    static QString pub(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
    // A private value never reaches the log.
    template <typename T>
    static QString priv(const T&) { return QStringLiteral("<private>"); }

private:
    QByteArray m_name;
    std::unique_ptr<QLoggingCategory> m_category;
};

} // namespace scrivla
