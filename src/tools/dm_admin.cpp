// dm-admin: creates and inspects DM installations of the stand-in.

#include "tools/dm_admin.h"

#include "dm/installation.h"
#include "dm/library_database.h"
#include "dm/pcdsql.h"
#include "dm/server.h"
#include "dm/visible_text.h"

#include <QDir>
#include <QHash>
#include <cstdio>

namespace {

// The usage text follows every usage error. Each command that main dispatches has a line here, so
// a new command needs its line added too.
const char usage[]
    = "usage: dm-admin init DIR --library NAME --engine CODE [--dialect oracle|sqlserver|sybase]\n"
      "                         [--owner OWNER] [--user USERID]\n"
      "       dm-admin demo DIR [--projects N] [--documents-per-project M] [--seed S]\n"
      "       dm-admin libraries DIR\n"
      "       dm-admin sql DIR LIBRARY \"statement\"\n"
      "       dm-admin set DIR LIBRARY [--property NAME=VALUE]... [--user USERID] [--group GROUP]\n"
      "       dm-admin current DIR LIBRARY\n";

// Text is written in the local 8-bit encoding, so characters that encoding cannot hold do not
// reach the output. Each call ends with exactly one newline.
void print(FILE *to, const QString &line)
{
    std::fputs(line.toLocal8Bit().constData(), to);
    std::fputc('\n', to);
}

// Splits "--name value" options; false (with the reason) for an unknown or incomplete option.
bool parseOptions(const QStringList &args, const QStringList &known,
    QHash<QString, QString> *options, QStringList *positional, QString *error)
{
    // Options and positional arguments may come in any order. A repeated option keeps its last
    // value, because QHash::insert replaces an existing key.
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (!a.startsWith(QLatin1String("--"))) {
            positional->append(a);
            continue;
        }
        // The name is taken without its leading dashes and must match an entry of `known` exactly,
        // so "--Library" is rejected as unknown.
        const QString name = a.mid(2);
        if (!known.contains(name)) {
            *error = QStringLiteral("unknown option %1").arg(a);
            return false;
        }
        // The value is always the next argument, even when it starts with "--". For example,
        // "--owner --user" makes "--user" the owner.
        if (i + 1 >= args.size()) {
            *error = QStringLiteral("option %1 needs a value").arg(a);
            return false;
        }
        // Pre-incrementing i consumes the value, so it is never also counted as a positional
        // argument.
        options->insert(name, args[++i]);
    }
    return true;
}

// Shows a value on one line and harmless to the terminal (dm::visibleText, tabs escaped), NULL as
// \N (an empty text shows as nothing).
QString displayValue(const QVariant &v)
{
    // Both an invalid QVariant and a typed null become \N. A NULL column and an empty text
    // therefore stay apart in the tab-separated output.
    if (!v.isValid() || v.isNull())
        return QStringLiteral("\\N");
    return dm::visibleText(v.toString(), dm::Tabs::Escaped);
}

} // namespace

// Exit code 2 marks wrong usage and is followed by the usage text. failure below returns 1 and
// prints no usage.
int usageError(const QString &text)
{
    print(stderr, QStringLiteral("dm-admin: ") + text);
    std::fputs(usage, stderr);
    return 2;
}

int failure(const QString &text)
{
    print(stderr, QStringLiteral("dm-admin: ") + text);
    return 1;
}

int runInit(const QStringList &args)
{
    QHash<QString, QString> options;
    QStringList positional;
    QString error;
    if (!parseOptions(args, { "library", "engine", "dialect", "owner", "user" }, &options,
            &positional, &error))
        return usageError(error);
    // Exactly one positional argument is accepted, so a stray word after DIR is a usage error
    // rather than being ignored.
    if (positional.size() != 1 || !options.contains("library") || !options.contains("engine"))
        return usageError(QStringLiteral("init needs DIR, --library and --engine"));
    dm::NewLibrary lib;
    lib.name = options.value("library");
    bool ok = false;
    // QString::toInt with an ok flag rejects text such as "1x" instead of silently yielding 0.
    lib.engineCode = options.value("engine").toInt(&ok);
    if (!ok)
        return usageError(QStringLiteral("the engine code must be a whole number"));
    if (options.contains("dialect")) {
        // Only a given --dialect replaces the default held by NewLibrary. An unknown name yields a
        // false dialect and stops before anything is created.
        lib.dialect = dm::dialectFromName(options.value("dialect"));
        if (!lib.dialect)
            return usageError(QStringLiteral("unknown dialect %1 (oracle, sqlserver, sybase)")
                                  .arg(options.value("dialect")));
    }
    if (options.contains("owner"))
        lib.owner = options.value("owner");
    // Unlike --owner, the user id is assigned whether or not --user was given; when absent it is
    // QHash::value's default-constructed QString.
    lib.userId = options.value("user");
    // DIR is made absolute against the current directory before the library is created.
    if (!dm::createLibrary(QDir(positional[0]).absolutePath(), lib, &error))
        return failure(error);
    return 0;
}

int runLibraries(const QStringList &args)
{
    if (args.size() != 1)
        return usageError(QStringLiteral("libraries needs DIR"));
    QString error;
    const auto inst = dm::Installation::load(args[0], &error);
    if (!inst)
        return failure(error);
    for (const dm::LibraryConfig &lib : inst->libraries())
        print(stdout, QStringLiteral("%1\t%2").arg(lib.name).arg(lib.engineCode));
    return 0;
}

int runSql(const QStringList &args)
{
    if (args.size() != 3)
        return usageError(QStringLiteral("sql needs DIR, LIBRARY and one statement"));
    QString error;
    // The server is started on DIR itself; a null result means start failed and filled `error`.
    auto server = dm::Server::start(args[0], &error);
    if (!server)
        return failure(error);
    auto sql = dm::PCDSQL::create(server);
    if (!sql)
        return failure(QStringLiteral("cannot create the SQL object"));
    // The SQL object needs its session from logIn and then the library before Execute runs the
    // statement.
    sql->SetDST(server->logIn());
    sql->SetLibrary(args[1]);
    // A nonzero result is a failure. The code and the text go to stderr on one line, the text
    // passed through visibleText with tabs escaped so the line keeps two fields.
    if (sql->Execute(args[2]) != 0) {
        // The error may echo the statement's or the library's text.
        print(stderr,
            QStringLiteral("%1\t%2")
                .arg(sql->ErrorCode())
                .arg(dm::visibleText(sql->ErrorText(), dm::Tabs::Escaped)));
        return 1;
    }
    // No result columns means the statement returned no rows to show, so only the affected row
    // count is printed.
    if (sql->ColumnCount() == 0) {
        print(stdout, QStringLiteral("%1 row(s) processed").arg(sql->RowsProcessed()));
        return 0;
    }
    // Rows and columns are numbered from 1. Each row becomes one line of tab-joined values.
    for (qint32 row = 1; row <= sql->RowsReturned(); ++row) {
        sql->SetRow(row);
        QStringList values;
        for (qint32 c = 1; c <= sql->ColumnCount(); ++c)
            values << displayValue(sql->ColumnValue(c));
        print(stdout, values.join(QLatin1Char('\t')));
    }
    // Results are released only after every row has been printed.
    sql->ReleaseResults();
    return 0;
}

int main(int argc, char **argv)
{
    QStringList args;
    // argv[0], the program itself, is skipped, and each argument is decoded from the local 8-bit
    // encoding.
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    if (args.isEmpty())
        return usageError(QStringLiteral("no command"));
    // takeFirst removes the command, so each runX receives only the arguments that follow it.
    const QString command = args.takeFirst();
    if (command == QLatin1String("init"))
        return runInit(args);
    if (command == QLatin1String("libraries"))
        return runLibraries(args);
    if (command == QLatin1String("sql"))
        return runSql(args);
    if (command == QLatin1String("demo"))
        return runDemo(args);
    if (command == QLatin1String("set"))
        return runSet(args);
    if (command == QLatin1String("current"))
        return runCurrent(args);
    // Commands are compared case-sensitively, so "Init" lands here.
    return usageError(QStringLiteral("unknown command %1").arg(command));
}
