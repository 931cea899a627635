/*
 * Two checks on the library a step works in. CDoc writes a note to the log when the current
 * library is not the one an object lives in. VDoc connects to a folder library and runs a count
 * query to confirm that a document's profile still exists there. It returns false when the session
 * is not ready, the connection fails or the count reads as zero.
 */
#include "folders/folder_engine.h"
#include "folders/folder_sql.h"
#include "services/library_connection.h"
#include "services/sql_runner.h"

#include "dm/dm_objects.h"
#include "services/feedback.h"
#include "services/scope_guards.h"
#include "services/text_utils.h"

using namespace Qt::StringLiterals;

namespace tarnwell {

void FolderEngine::CDoc(const QString &CDoc_Library)
{
    const DmContext &c = m_context;
    // A library whose name cannot be read differs from any name the caller gives.
    const QString current = c.currentLibraryName();
    // Equal names end the check silently; only a mismatch is logged.
    if (current == CDoc_Library)
        return;
    c.log(u"NOTE: Object library is: "_s + CDoc_Library + u" and current library is: "_s + current);
    c.log(equalsLine());
}

bool FolderEngine::VDoc(const QString &Folder_Library, qint32 DocNumber)
{
    const DmContext &c = m_context;
    if (!c.sessionReady(u"VDoc"_s, u"Library object not set - cannot continue"_s))
        return false;

    const EntryLibrary entry(c.connection);
    bool result = false;
    const QString number = formatWhole(qint64(DocNumber));
    // A failed connection leaves result false, and the count is never run.
    if (!c.connection.ConnectLibrary(Folder_Library)) {
        c.log(u"Error: Unable to connect to library "_s + Folder_Library);
        c.separator();
    } else {
        const QString library = c.currentLibraryName();
        c.log(u"Verifying existence of folder #"_s + number + u" in the database for library "_s
            + library);
        c.separator();
        const SqlResult counted = c.sql.query(folder_sql::profileCount(DocNumber));
        // A count that cannot be read counts as none: a failing query reads as a missing
        // profile.
        const double count = counted.firstNumber().value_or(0.0);
        // Any nonzero count, such as 1, means the profile is present.
        result = count != 0;
        if (!result) {
            c.log(equalsLine());
            c.log(u"Error: The profile for folder #"_s + number
                + u" has disappeared from library "_s + library + u"!"_s);
            c.log(equalsLine());
        }
    }
    return result;
}

} // namespace tarnwell
