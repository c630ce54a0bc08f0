#include "LabelText.h"

namespace scrivla {

QString literalLabel(const QString& text)
{
    QString label = text;
    return label.replace(u'&', QStringLiteral("&&"));
}

QString shownLabel(const QString& label)
{
    QString shown;
    shown.reserve(label.size());
    for (qsizetype i = 0; i < label.size(); ++i) {
        if (label.at(i) != u'&') {
            shown.append(label.at(i));
        } else if (i + 1 < label.size() && label.at(i + 1) == u'&') {
            shown.append(u'&');
            ++i;
        }
    }
    return shown;
}

} // namespace scrivla
