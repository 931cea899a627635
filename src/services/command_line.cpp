/*
 * Parses the program's arguments into one upper-cased switch text and a batch file name. The
 * constructor takes the value of the first /F switch out of the arguments before joining the rest,
 * so the file name keeps its letter case. hasSwitch, switchValue and libraryValue then search the
 * joined text by substring, and their values come back upper-cased.
 */
#include "services/command_line.h"

#include "services/text_utils.h"

#include <QCoreApplication>

namespace tarnwell {

namespace {

const QString kBatchSwitch = QStringLiteral("/F");

// Drops one opening "=" and the blanks around it.
QString withoutEquals(QString text)
{
    text = trimBlanks(text);
    if (text.startsWith(u'='))
        text = trimBlanks(text.mid(1));
    return text;
}

QString withoutQuotes(QString text)
{
    text.remove(u'"');
    text.remove(u'\'');
    return text;
}

} // namespace

CommandLine::CommandLine(const QStringList &arguments)
{
    QStringList switchParts;
    bool batchFound = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        // Only the first argument that holds "/F", in any case, is taken apart; later ones are
        // kept as they are.
        const qsizetype at = batchFound ? -1 : upperCase(argument).indexOf(kBatchSwitch);
        if (at < 0) {
            switchParts << argument;
            continue;
        }
        batchFound = true;
        switchParts << argument.left(at + kBatchSwitch.size());
        QString value = withoutEquals(argument.mid(at + kBatchSwitch.size()));
        // An empty value, as after "/F" or "/F=", takes the next argument, which is then skipped:
        // ["/F", "a.txt"] gives "a.txt".
        if (value.isEmpty() && i + 1 < arguments.size())
            value = trimBlanks(arguments.at(++i));
        m_batchFileName = withoutQuotes(value);
    }
    m_text = trimBlanks(upperCase(switchParts.join(u' ')));
}

CommandLine CommandLine::fromApplication()
{
    return CommandLine(QCoreApplication::arguments().mid(1));
}

bool CommandLine::hasSwitch(const QString &name) const
{
    return m_text.contains(upperCase(name));
}

QString CommandLine::switchValue(const QString &name) const
{
    const qsizetype at = m_text.indexOf(upperCase(name));
    if (at < 0)
        return {};
    // The value ends at the next slash, so for "/U" the text "/U=ADMIN /P=X" gives "ADMIN".
    QString value = withoutEquals(m_text.mid(at + name.size()));
    const qsizetype slash = value.indexOf(u'/');
    if (slash >= 0) {
        value.truncate(slash);
        value = trimTrailingBlanks(value);
    }
    return withoutQuotes(value);
}

QString CommandLine::libraryValue() const
{
    const QString name = QStringLiteral("/L");
    const qsizetype at = m_text.indexOf(name);
    if (at < 0)
        return {};
    QString value = trimBlanks(m_text.mid(at + name.size()));
    // Leading "=" and "-" are dropped and the value ends at the first blank: "/L=-LIB1 /X" gives
    // "LIB1".
    while (value.startsWith(u'=') || value.startsWith(u'-'))
        value = trimBlanks(value.mid(1));
    const qsizetype blank = value.indexOf(u' ');
    return blank >= 0 ? value.left(blank) : value;
}

} // namespace tarnwell
