#include "conversion/operator_rights.h"

#include "dm/dm_objects.h"
#include "services/feedback.h"
#include "services/library_connection.h"
#include "services/session_services.h"
#include "services/sql_runner.h"
#include "services/sql_text.h"

using namespace Qt::StringLiterals;

namespace tarnwell {

QString universalAccessStatement(const QString &userId)
{
    return u"SELECT COUNT(*) FROM "_s + sql::table(u"PEOPLEGROUPS"_s)
        + u" PG WHERE PEOPLE_SYSTEM_ID = ("_s + sql::personByUserId(userId)
        + u") AND GROUPS_SYSTEM_ID IN "_s + u"(SELECT SYSTEM_ID FROM "_s + sql::table(u"GROUPS"_s)
        + u" WHERE UNIV_ACCESS = 255)"_s;
}

Outcome<bool> OperatorRightsCheck(const SqlContext &context, const QString &title)
{
    Feedback &feedback = context.feedback;
    dm::DMLibrary *lib = context.connection.Lib();
    const QString userId = lib ? lib->UserName() : QString();
    const QString library = lib ? lib->Name() : QString();
    // The start-up's status window is the splash window here; its texts are not logged.
    if (StatusWindow *form = feedback.StatusForm())
        form->setStatusCaption(u"Verifying rights for "_s + userId + u" in library "_s + library);
    feedback.processEvents();

    // A count that cannot be read holds no rights either: the start-up ends the same way.
    const SqlLookup<double> groups = context.sql.firstNumber(universalAccessStatement(userId));
    if (groups.readFailed)
        return groups.error;
    if (groups.value.value_or(0) != 0)
        return true;

    const QString message = u"Error: You are not a member of any groups in library "_s + library
        + u" with Universal Access = 255. This is a requirement for running "_s + ProductName();
    // Unattended, the message is shown to nobody: the log keeps the reason.
    feedback.WriteLog(message);
    feedback.ShowMessage(message, MessageStyle::Exclamation, title);
    return false;
}

} // namespace tarnwell
