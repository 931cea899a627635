/*
 * Checks two engine helpers against a harness holding a SQL Server library and an Oracle library.
 * CDoc logs a note when the library it is given differs from the current one, comparing names
 * exactly and only under verbose logging, and it never changes the current library. VDoc answers
 * whether a document number has a profile in a named library, logs that it checked, and leaves the
 * entry library current. Its failure cases cover a missing session, a missing library object, an
 * unknown library and a failing count query.
 */
#include "common/folder_engine_fixture.h"
#include "dm/dm_objects.h"

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::StringLiterals;

namespace tarnwell::testing {
namespace {

const QString kSeparator(70, u'-');
const QString kEquals(70, u'=');

// "MainLib" is noted although only its case differs from MAINLIB, so the comparison is
// case-sensitive.
TEST(CDoc, NotesALibraryThatIsNotCurrent)
{
    const struct {
        QString library;
        QStringList logged;
    } cases[] = {
        { u"MAINLIB"_s, {} },
        { u"MainLib"_s,
            { u"NOTE: Object library is: MainLib and current library is: MAINLIB"_s, kEquals } },
        { u"ORALIB"_s,
            { u"NOTE: Object library is: ORALIB and current library is: MAINLIB"_s, kEquals } },
    };
    EngineHarness e(EngineHarness::main());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.library.toStdString());
        e.clearLog();
        e.engine.CDoc(c.library);
        EXPECT_EQ(e.log(), c.logged);
        EXPECT_EQ(e.currentLibrary(), EngineHarness::main());
    }

    // Without verbose logging the note is not written.
    e.h.feedback.verbose.verbose = false;
    e.clearLog();
    e.engine.CDoc(u"ORALIB"_s);
    EXPECT_EQ(e.log(), QStringList());
}

TEST(VDoc, FindsTheProfileInTheNamedLibraryOnly)
{
    for (const EngineLibrary &library : EngineHarness::libraries()) {
        SCOPED_TRACE(library.name.toStdString());
        EngineHarness e(EngineHarness::main());
        const qint32 author = e.addUser(library.name, u"JDOE"_s);
        const qint32 doc = e.addDocument(library.name, u"Memo"_s, author);
        // The library in which the document was not created.
        const QString other = library.oracle ? EngineHarness::main() : EngineHarness::oracle();
        e.clearLog();

        EXPECT_TRUE(e.engine.VDoc(library.name, doc));
        EXPECT_TRUE(containsRun(e.log(),
            { u"Verifying existence of folder #"_s + QString::number(doc)
                    + u" in the database for library "_s + library.name,
                kSeparator }));
        EXPECT_EQ(e.currentLibrary(), EngineHarness::main());

        e.clearLog();
        // The same number is looked up where no profile holds it, so VDoc answers false and frames
        // the error with rule lines.
        EXPECT_FALSE(e.engine.VDoc(other, doc));
        EXPECT_TRUE(containsRun(e.log(),
            { kEquals,
                u"Error: The profile for folder #"_s + QString::number(doc)
                    + u" has disappeared from library "_s + other + u"!"_s,
                kEquals }))
            << e.log().join(u'\n').toStdString();
        EXPECT_EQ(e.currentLibrary(), EngineHarness::main());
    }
}

TEST(VDoc, CurrentLibraryIsNotSwitchedAndQuietWithoutVerboseLogging)
{
    EngineHarness e(EngineHarness::oracle());
    const qint32 doc = e.addDocument(
        EngineHarness::oracle(), u"Memo"_s, e.addUser(EngineHarness::oracle(), u"JDOE"_s));
    // With verbose logging off, even a successful check writes nothing.
    e.h.feedback.verbose.verbose = false;
    e.clearLog();

    EXPECT_TRUE(e.engine.VDoc(EngineHarness::oracle(), doc));
    EXPECT_EQ(e.log(), QStringList());
    EXPECT_EQ(e.currentLibrary(), EngineHarness::oracle());
}

TEST(VDoc, FailuresAnswerFalse)
{
    const struct {
        const char *name;
        std::optional<SessionFailure> failure; // none: the case's own failure
        QStringList lines;
        QString libraryAfter;
    } cases[] = {
        { "no session", SessionFailure::NoSession, { kEquals }, EngineHarness::main() },
        { "no library object", SessionFailure::NoLibraryObject,
            { u"Library object not set - cannot continue"_s, kSeparator }, QString() },
        { "library cannot be made current", SessionFailure::UnknownLibrary,
            { u"Error: Unable to connect to library NOSUCHLIB"_s, kSeparator },
            EngineHarness::main() },
        // A failing query reads as a missing profile.
        { "the count fails", std::nullopt,
            { kEquals, u"Error: The profile for folder #1 has disappeared from library ORALIB!"_s,
                kEquals },
            EngineHarness::main() },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EngineHarness e(EngineHarness::main());
        QString library = EngineHarness::oracle();
        // Matches the profile row inserted below with SYSTEM_ID and DOCNUMBER 1, so in that case
        // the profile exists and the false answer comes only from the failing count. The session
        // failure cases never insert it.
        const qint32 doc = 1;
        if (c.failure) {
            library = e.arrange(*c.failure, library);
        } else {
            e.rows(library,
                u"INSERT INTO %1 (SYSTEM_ID, DOCNUMBER, DOCNAME, AUTHOR, TYPIST) "
                u"VALUES (1, 1, 'Memo', 0, 0)"_s.arg(EngineHarness::table(library, "PROFILE")));
            dm::currentServer()->faults().failExecute(
                { 1, 207, u"Invalid column name"_s }, u"SELECT COUNT(*)"_s);
        }
        e.clearLog();

        EXPECT_FALSE(e.engine.VDoc(library, doc));
        EXPECT_TRUE(containsRun(e.log(), c.lines)) << e.log().join(u'\n').toStdString();
        EXPECT_EQ(e.currentLibrary(), c.libraryAfter);
    }
}

} // namespace
} // namespace tarnwell::testing
