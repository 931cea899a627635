#pragma once

// A started session on one small library (SQL Server or Oracle kind) with the folder engine, a
// cancellation token and a recording progress sink: what the conversion tests drive headless.

#include "common/project_fixture.h"
#include "common/session_fixture.h"
#include "conversion/list_runner.h"
#include "conversion/project_converter.h"
#include "dm/dm_objects.h"
#include "dm/server.h"
#include "folders/folder_engine.h"

#include <QStringList>
#include <functional>
#include <ostream>
#include <stdexcept>

namespace dmtest {
inline void PrintTo(const LibrarySpec &spec, std::ostream *os)
{
    *os << spec.name.toStdString();
}
} // namespace dmtest

namespace tarnwell {
inline void PrintTo(ConversionOutcome outcome, std::ostream *os)
{
    static const char *const names[] = { "Added", "RemovedEmpty", "SkippedConverted", "Error" };
    *os << names[int(outcome)];
}
} // namespace tarnwell

namespace tarnwell::testing {

using namespace Qt::StringLiterals;

// Lines sorted and joined, so a failure shows them as text.
inline std::string lines(QStringList list)
{
    list.sort();
    return list.join(u'\n').toStdString();
}

inline dmtest::LibrarySpec sqlServerLibrary()
{
    return dmtest::LibrarySpec(QStringLiteral("MAINLIB"), 1, QStringLiteral("DOCSADM"));
}

inline dmtest::LibrarySpec oracleLibrary()
{
    return dmtest::LibrarySpec(QStringLiteral("ORALIB"), 2, QStringLiteral("ORAADM"));
}

// What a run showed in the window.
class RecordingSink final : public ProgressSink {
public:
    void showTotal(qint32 value) override { total = value; }
    void showCounters(qint32 p, qint32 a, qint32 e) override
    {
        processed = p;
        added = a;
        errors = e;
        ++counterUpdates;
    }
    void setStatusColour(StatusColour colour) override { colours.append(colour); }
    QString statusCaption() const override { return caption; }
    void setStatusCaption(const QString &text) override { caption = text; }
    void restorePointer() override { ++pointerRestores; }

    qint32 total = -1;
    qint32 processed = -1;
    qint32 added = -1;
    qint32 errors = -1;
    int counterUpdates = 0;
    QList<StatusColour> colours;
    QString caption = QStringLiteral("Waiting for user input");
    int pointerRestores = 0;
};

// Lets a test act in the middle of a run, as the Exit button does from the event loop.
class ScriptedEventPump final : public EventPump {
public:
    void processEvents() override
    {
        if (onEvents)
            onEvents();
    }
    std::function<void()> onEvents;
};

class ConversionHarness {
public:
    // The library is current; an Oracle-kind one has the SQL Server-kind MAINLIB beside it, as the
    // session finds a library's schema owner through the library it starts in.
    explicit ConversionHarness(const dmtest::LibrarySpec &library = sqlServerLibrary(),
        const std::vector<dmtest::LibrarySpec> &others = {})
        : h(librariesFor(library, others))
        , projects(h.dm, library.name)
        , engine(h.session)
        , libraryName(library.name)
    {
        if (!h.start() || !h.session.connection.ConnectLibrary(library.name))
            throw std::runtime_error("the DM session did not start");
        h.feedback.feedback.setEventPump(&pump);
        operatorId = h.dm.value(libraryName,
                             QStringLiteral("SELECT SYSTEM_ID FROM %1 WHERE USER_ID = 'OPERATOR'")
                                 .arg(projects.table(QStringLiteral("PEOPLE"))))
                         .toInt();
        // The window's values at design, with the workspace option cleared.
        options.options.CheckAddToWorkspace = 0;
        options.options.CheckPublicFolders = 0;
        engine.setOptions(options.options);
    }

    static std::vector<dmtest::LibrarySpec> librariesFor(
        const dmtest::LibrarySpec &library, std::vector<dmtest::LibrarySpec> others)
    {
        if (library.name != sqlServerLibrary().name)
            others.insert(others.begin(), sqlServerLibrary());
        others.insert(
            library.name == sqlServerLibrary().name ? others.begin() : others.end(), library);
        return others;
    }

    // A folder made through DM in the current library, as an owner's root folder would be.
    qint32 folder(const QString &name)
    {
        auto made = h.session.connection.Lib()->NewFolder();
        made->SetTitle(name);
        made->SetName(name);
        if (!made->Save(3))
            throw std::runtime_error("cannot save a test folder");
        return made->DocNumber();
    }

    ConversionResult convert(qint32 project, const QString &name, const QString &owner,
        qint32 ownerSid, qint32 rootFolder)
    {
        engine.setOptions(options.options);
        ProjectConverter converter(h.session, engine, options);
        return converter.ConvertProject(name, project, owner, ownerSid, rootFolder, 0);
    }

    bool run(const ProjectList &list)
    {
        // The run is the caller's: the Exit button (`token`) may stop it while it works.
        RunScope run(runs);
        run.armCancel();
        ListRunner runner(h.session, h.session.services.display, engine, run.cancellation(), sink);
        const bool result = runner.ProcessProjectList(list, options);
        processed = runner.ProcessedCount();
        errors = runner.ErrorCount();
        added = runner.AddedCount();
        return result;
    }

    ProjectRow row(qint32 project, const QString &name, const QString &owner = QString(),
        qint32 ownerSid = 0, qint32 parent = 0) const
    {
        return { name, QString::number(project), owner, QString::number(ownerSid),
            QString::number(parent), libraryName };
    }

    // Direct reads of the library, without the SQL object.
    qint32 count(const QString &table, const QString &where, const QVariantList &params = {})
    {
        return h.dm
            .value(libraryName,
                QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2")
                    .arg(projects.table(table), where),
                params)
            .toInt();
    }
    QVariant value(const QString &sql, const QVariantList &params = {})
    {
        return h.dm.value(libraryName, expand(sql), params);
    }
    void exec(const QString &sql) { h.dm.exec(libraryName, sql); }

    // What the library holds, by name and without keys, one sorted line per fact: each folder,
    // each folder item ("parent > item"), each project with its folder, each project trustee's
    // rights, each activity row. Two runs that end alike give equal lists.
    std::string shape() { return lines(shapeLines()); }
    QStringList shapeLines()
    {
        const QString folderApp = u"(SELECT SYSTEM_ID FROM %1 WHERE APPLICATION = 'FOLDER')"_s.arg(
            projects.table(u"APPS"_s));
        const QString queries[] = {
            u"SELECT 'folder: ' || DOCNAME FROM [PROFILE] WHERE APPLICATION = "_s + folderApp,
            u"SELECT 'item: ' || P.DOCNAME || ' > ' || I.DOCNAME FROM [FOLDER_ITEM] F, [PROFILE] "
            u"P, "
            u"[PROFILE] I WHERE P.DOCNUMBER = F.PARENT AND I.DOCNUMBER = F.DOCNUMBER"_s,
            u"SELECT 'project: ' || J.DESCRIPTION || ' -> ' || COALESCE(A.DOCNAME, '-') FROM "
            u"[PROJECT] J LEFT JOIN [PROFILE] A ON A.SYSTEM_ID = J.PROFILE_ID"_s,
            u"SELECT 'rights: ' || J.DESCRIPTION || ' ' || COALESCE(U.USER_ID, G.GROUP_ID, '?') || "
            u"' ' || S.ACCESSRIGHTS FROM [SECURITY] S JOIN [PROJECT] J ON J.SYSTEM_ID = S.THING "
            u"LEFT JOIN [PEOPLE] U ON U.SYSTEM_ID = S.PERSONORGROUP LEFT JOIN [GROUPS] G ON "
            u"G.SYSTEM_ID = S.PERSONORGROUP"_s,
            u"SELECT 'activity: ' || P.DOCNAME || ' ' || L.ACTIVITY_DESC FROM [ACTIVITYLOG] L, "
            u"[PROFILE] P WHERE P.DOCNUMBER = L.DOCNUMBER AND L.ACTIVITY_DESC LIKE 'Converted%'"_s,
        };
        QStringList facts;
        for (const QString &query : queries)
            for (const QVariantList &row : h.dm.rows(libraryName, expand(query)))
                facts << row.value(0).toString();
        return facts;
    }
    // The lines of the shape that start with the prefix.
    std::string shape(const QString &prefix)
    {
        QStringList found;
        for (const QString &line : shapeLines())
            if (line.startsWith(prefix))
                found << line;
        return lines(found);
    }
    QString expand(QString text) const
    {
        for (const char *name : { "PROJECT_COMPONENTS", "PROJECT", "PROFILE", "SECURITY",
                 "FOLDER_ITEM", "ACTIVITYLOG", "PEOPLE", "GROUPS", "REGISTRY" })
            text.replace(QStringLiteral("[%1]").arg(QLatin1String(name)),
                projects.table(QLatin1String(name)));
        return text;
    }
    dm::SqlFaultInjection &sqlFaults() { return dm::currentServer()->faults(); }

    // Log lines without time stamps that contain the text.
    QStringList logLinesWith(const QString &text) const { return h.plainLog().filter(text); }
    std::string logWith(const QString &text) const { return lines(logLinesWith(text)); }

    SessionHarness h;
    dmtest::ProjectFixture projects;
    FolderEngine engine;
    RunControl runs;
    CancellationToken &token = runs.cancellation();
    RecordingSink sink;
    ScriptedEventPump pump;
    RunOptions options;
    QString libraryName;
    qint32 operatorId = 0;
    qint32 processed = -1;
    qint32 errors = -1;
    qint32 added = -1;
};

} // namespace tarnwell::testing
