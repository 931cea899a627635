#include "conversion/list_builder.h"

#include "dm/dm_object.h"
#include "dm/dm_objects.h"
#include "folders/folder_rights.h"
#include "services/library_connection.h"
#include "services/sql_runner.h"
#include "services/sql_text.h"
#include "services/text_utils.h"

using namespace Qt::StringLiterals;

namespace tarnwell {

namespace listsql {

namespace {

QString unconverted(const QString &alias)
{
    return u"("_s + alias + u".PROFILE_ID = 0 OR "_s + alias + u".PROFILE_ID IS NULL)"_s;
}

} // namespace

QString headsAList(const QString &alias)
{
    // Components of other libraries (LIBRARY not 0) name projects there, whatever their number.
    return unconverted(alias) + u" AND NOT EXISTS (SELECT 1 FROM "_s
        + sql::table(u"PROJECT_COMPONENTS"_s) + u" HOLDER_LINK, "_s + sql::table(u"PROJECT"_s)
        + u" HOLDER WHERE HOLDER_LINK.LINK = "_s + alias
        + u".SYSTEM_ID AND HOLDER_LINK.TYPE = 'P' AND HOLDER_LINK.LIBRARY = 0 AND "_s
        + u"HOLDER.SYSTEM_ID = HOLDER_LINK.PROJECT_ID AND "_s + unconverted(u"HOLDER"_s) + u")"_s;
}

QString subProjects(qint32 projectSid)
{
    return u"SELECT PC.DESCRIPTION, PC.LINK FROM "_s + sql::table(u"PROJECT_COMPONENTS"_s)
        + u" PC, "_s + sql::table(u"PROJECT"_s) + u" P WHERE P.SYSTEM_ID = PC.LINK AND "_s
        + unconverted(u"P"_s) + u" AND PC.TYPE = 'P' AND PC.LIBRARY = 0 AND PC.PROJECT_ID = "_s
        + sql::number(projectSid) + u" ORDER BY PC.DESCRIPTION, PC.LINK"_s;
}

QString userProjects(const QString &userId)
{
    return u"SELECT DISTINCT P.DESCRIPTION, P.SYSTEM_ID FROM "_s + sql::table(u"PROJECT"_s)
        + u" P WHERE "_s + headsAList(u"P"_s)
        + u" AND (P.SYSTEM_ID IN (SELECT DISTINCT THING FROM "_s + sql::table(u"SECURITY"_s)
        + u" WHERE ACCESSRIGHTS > 63 AND PERSONORGROUP = "_s + u'(' + sql::personByUserId(userId)
        + u"))) ORDER BY P.DESCRIPTION"_s;
}

QString groupSystemId(const QString &groupId)
{
    return u"SELECT SYSTEM_ID FROM "_s + sql::table(u"GROUPS"_s) + u" WHERE GROUP_ID = "_s
        + sql::text(groupId);
}

} // namespace listsql

namespace {

// Column 1 of the first row of a statement as a whole number; 0 when no row came back, nothing
// when the statement failed, the SQL object's error when its row could not be read.
Outcome<std::optional<qint32>> firstNumber(SqlRunner &sql, const QString &statement)
{
    const SqlLookup<double> found = sql.firstNumber(statement);
    if (found.readFailed)
        return found.error;
    if (!found.ok)
        return std::optional<qint32>();
    return std::optional<qint32>(qint32(found.value.value_or(0)));
}

qint32 projectNumber(const QString &text)
{
    const double value = leadingNumber(text);
    return value >= 1 && value <= 2147483647.0 ? qint32(value) : 0;
}

} // namespace

Outcome<std::optional<qint32>> userSystemId(const SqlContext &context, const QString &userId)
{
    return firstNumber(context.sql, sql::personByUserId(userId));
}

Outcome<std::optional<qint32>> groupSystemId(const SqlContext &context, const QString &groupId)
{
    return firstNumber(context.sql, listsql::groupSystemId(groupId));
}

bool holdsFolderRights(const SqlContext &context)
{
    dm::DMLibrary *lib = context.connection.Lib();
    return lib && holdsFolderRights(*lib);
}

QString folderRightsError(const SqlContext &context)
{
    dm::DMLibrary *lib = context.connection.Lib();
    return folderRightsRefusal(lib ? lib->UserName() : QString(), lib ? lib->Name() : QString());
}

QString libraryWriteError(const SqlContext &context)
{
    dm::DMLibrary *lib = context.connection.Lib();
    return lib ? libraryWriteRefusal(*lib) : QString();
}

ProjectListBuilder::ProjectListBuilder(const SqlContext &context)
    : m_context(context)
{
}

void ProjectListBuilder::clear()
{
    m_list.clear();
    m_listed.clear();
    m_expanded = 0;
}

bool ProjectListBuilder::append(const ProjectRow &row)
{
    const qint32 sid = projectNumber(row.ProjectSid);
    // A row without a project number is kept: the list processor reports it.
    if (sid != 0 && m_listed.contains(sid))
        return false;
    if (sid != 0)
        m_listed.insert(sid);
    m_list.push_back(row);
    return true;
}

// A row without a name is listed too: the list runner reports it as an error instead of it
// being passed over without a word.
Outcome<std::optional<int>> ProjectListBuilder::appendUserProjects(
    const QString &userId, qint32 ownerSid)
{
    const SqlResult projects = m_context.sql.query(listsql::userProjects(userId));
    if (projects.readFailed())
        return projects.error();
    if (!projects)
        return std::optional<int>();
    const QString library = libraryName();
    int appended = 0;
    for (const SqlRow &project : projects) {
        if (append(ProjectRow { project.text(1), formatWhole(project.number(2)), userId,
                formatWhole(qint64(ownerSid)), QString(), library }))
            ++appended;
    }
    return std::optional<int>(appended);
}

Outcome<std::optional<int>> ProjectListBuilder::appendSubProjects()
{
    const QString library = libraryName();
    int appended = 0;
    // The list grows while it is walked: rows appended here are expanded when their turn comes.
    for (; m_expanded < m_list.size(); ++m_expanded) {
        const qint32 parent = projectNumber(m_list[m_expanded].ProjectSid);
        if (parent == 0)
            continue;
        const SqlResult components = m_context.sql.query(listsql::subProjects(parent));
        if (components.readFailed())
            return components.error();
        if (!components)
            return std::optional<int>();
        for (const SqlRow &component : components) {
            // Copied before the append, which may move the rows.
            const ProjectRow &above = m_list[m_expanded];
            ProjectRow row { component.text(1), formatWhole(component.number(2)), above.TrusteeName,
                above.TrusteeSid, formatWhole(qint64(parent)), library };
            if (append(row))
                ++appended;
        }
    }
    return std::optional<int>(appended);
}

QString ProjectListBuilder::libraryName() const
{
    dm::DMLibrary *lib = m_context.connection.Lib();
    return lib ? lib->Name() : QString();
}

} // namespace tarnwell
