#pragma once

#include <QString>
#include <QStringList>

namespace tarnwell {

// The program's command line as the switches see it.
//
// The switch text is every argument after the program's name, joined by blanks, upper-cased
// character by character and without leading or trailing blanks. A switch is on when its text
// occurs anywhere in it (any word beginning "/X" turns "/X" on).
//
// "/F" names the batch input file, a path kept exactly as given: its value is the text after
// "/F" (and an optional "=") in the same argument, or the whole next argument when "/F" stands
// alone. That value never takes part in the switch text, so a path such as /srv/batch/users.txt
// does not turn on "/S".
class CommandLine {
public:
    CommandLine() = default;
    // The arguments without the program's own name.
    explicit CommandLine(const QStringList &arguments);

    // The running program's arguments.
    static CommandLine fromApplication();

    const QString &text() const { return m_text; }

    bool hasSwitch(const QString &name) const;

    // The value rule of "/W": the text after the switch's first occurrence, without an
    // opening "=", cut at the next "/", with every double quote and apostrophe removed.
    QString switchValue(const QString &name) const;

    // The value rule of "/L": the text after "/L", without opening "=" and "-" characters,
    // cut at the first blank.
    QString libraryValue() const;

    // The "/F" batch input file name, its letter case and slashes kept; empty without "/F".
    const QString &batchFileName() const { return m_batchFileName; }

private:
    QString m_text;
    QString m_batchFileName;
};

} // namespace tarnwell
