#pragma once

// A started session with a folder engine on it, for tests of the folder engine and the
// conversion: a SQL Server kind library MAINLIB (owner DOCSADM, primary and current) and an Oracle
// kind library ORALIB (owner ORAADM), verbose logging on, and helpers that put people, groups,
// documents, security rows and folder items straight into a library.
//
//   EngineHarness e;                                  // MAINLIB current
//   const qint32 doc = e.addDocument(e.main(), u"Memo"_s, e.addUser(e.main(), u"JDOE"_s));
//   EXPECT_TRUE(e.engine.VDoc(e.main(), doc));

#include "common/session_fixture.h"
#include "folders/folder_engine.h"

#include <QStringList>
#include <QVariant>
#include <functional>
#include <vector>

#include <ostream>

// Texts in test failure messages as text, not as bytes.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace tarnwell::testing {

// True when `lines` appear one after another somewhere in `log`.
bool containsRun(const QStringList &log, const QStringList &lines);

// One library of the harness: its name and whether it is the Oracle kind.
struct EngineLibrary {
    QString name;
    bool oracle = false;
};

// The failures every folder operation meets the same way before its own work begins.
enum class SessionFailure {
    NoSession, // the session check fails (the operator answers No to exiting)
    NoLibraryObject, // there is no current library object
    UnknownLibrary, // the library named cannot be made current
};

class EngineHarness {
public:
    // Shapes the libraries (columns, tables, policies) before the session starts.
    using Preparation = std::function<void(dmtest::DmFixture &)>;

    // Starts the session and makes `current` the current library; throws when it cannot.
    explicit EngineHarness(
        const QString &current = QStringLiteral("MAINLIB"), const Preparation &prepare = {});

    static QString main() { return QStringLiteral("MAINLIB"); }
    static QString oracle() { return QStringLiteral("ORALIB"); }
    // Both libraries, SQL Server kind first: tests that must hold in either dialect loop over them.
    static std::vector<EngineLibrary> libraries();

    // Direct SQL on a library (SQLite, no dialect translation); `table` gives the owner-qualified
    // name of a table.
    static QString table(const QString &library, const char *name);
    std::vector<QVariantList> rows(
        const QString &library, const QString &sql, const QVariantList &params = {});
    QVariant value(const QString &library, const QString &sql, const QVariantList &params = {});
    qint32 nextKey(const QString &library);

    // Rows straight into a library; each returns the new row's SYSTEM_ID (a document: its
    // DOCNUMBER, which is its SYSTEM_ID unless given).
    qint32 addUser(const QString &library, const QString &userId);
    qint32 addGroup(const QString &library, const QString &groupId);
    qint32 addDocument(const QString &library, const QString &name, qint32 author,
        qint32 typist = 0, qint32 defaultRights = 0);
    void addSecurity(const QString &library, qint32 thing, qint32 personOrGroup, qint32 rights);
    // A folder made through DM (its profile and FOLDER row); its document number.
    qint32 addFolder(const QString &library, const QString &name);
    qint32 addFolderItem(const QString &library, qint32 parent, const QString &displayName,
        const QString &isFirst, qint32 next, qint32 docNumber = 0);
    // The PROFILE.SYSTEM_ID of a document number.
    qint32 systemId(const QString &library, qint32 docNumber);

    // The log since the harness started (or since clearLog), error time stamps taken out.
    QStringList log() const { return h.plainLog(); }
    void clearLog() { h.clearLog(); }
    // The statements the SQL runner ran since then, as it logged them, in order.
    QStringList statements() const;
    // The current library's name.
    QString currentLibrary() const;
    // Arranges the failure for the next call; returns the library name that call is to be given
    // in place of `library` ("NOSUCHLIB" for the unknown one).
    QString arrange(SessionFailure failure, const QString &library);

    SessionHarness h;
    FolderEngine engine;
};

} // namespace tarnwell::testing
