// The folder-to-project trigger. The system writes it in T-SQL (a drop guarded by "if exists",
// then CREATE TRIGGER ... FOR INSERT AS ...) or in PL/SQL (CREATE OR REPLACE TRIGGER ... FOR EACH
// ROW ...). The stand-in recognises these texts by their structure (keywords, the tables and
// columns they name, the cut length of the display name), whatever their layout, letter case and
// comments, and installs a SQLite trigger with the same effect on FOLDER_ITEM. Any other trigger
// text is refused: there is no T-SQL or PL/SQL interpreter here.

#include "dm/dialect_parts.h"

namespace dm::sql {

namespace {

// The texts as the system writes them, without comments. In a template,
//   {NAME}   is a trigger name, optionally with its owner: [owner.]name
//   {OWNER}  is an optional "owner." before a table name
//   {N}      is a whole number (the cut length of the display name)
//   {TEXT}   is a text literal
//   {TPARENT}, {OPARENT} is what the project's PROFILE_ID is compared with in the T-SQL and the
//            PL/SQL text: the new item's PARENT itself, or the profile id of the parent's document
//            number (see parentForms)
const char transactSqlDrop[] = "IF EXISTS (SELECT * FROM SYSOBJECTS WHERE ID = OBJECT_ID({TEXT}) "
                               "AND SYSSTAT & 0xf = 8) DROP TRIGGER {NAME}";

const char transactSqlCreate[]
    = "CREATE TRIGGER {NAME} ON {OWNER} FOLDER_ITEM FOR INSERT AS "
      "IF @@ROWCOUNT <> 1 BEGIN RETURN END "
      "IF (SELECT NODE_TYPE FROM INSERTED) NOT IN ('D', 'P') BEGIN RETURN END "
      "IF (SELECT LIBRARY FROM INSERTED) <> 0 BEGIN RETURN END "
      "DECLARE @DOCSID INT DECLARE @DOCNAME VARCHAR(255) DECLARE @PROJECT_ID INT "
      "SELECT @DOCSID = (SELECT SYSTEM_ID FROM {OWNER} PROFILE WHERE "
      "DOCNUMBER = (SELECT DOCNUMBER FROM INSERTED)) "
      "SELECT @DOCNAME = (SELECT DISPLAYNAME FROM INSERTED) "
      "SELECT @PROJECT_ID = (SELECT {PROJECTID} FROM {OWNER} PROJECT WHERE PROFILE_ID = {TPARENT}) "
      "IF @PROJECT_ID IS NULL BEGIN RETURN END "
      "INSERT INTO {OWNER} PROJECT_COMPONENTS "
      "(DESCRIPTION, LIBRARY, TYPE, PROJECT_ID, LINK, COMP_ORDER) "
      "VALUES (SUBSTRING(@DOCNAME, 1, {N}), 0, 'D', @PROJECT_ID, @DOCSID, NULL)";

// The two ways the T-SQL text reads the project: an exact read (several projects on one folder
// are error 512, which fails the filing) or MAX(), which never fails on several rows.
const char transactSqlExactProject[] = "SYSTEM_ID";
const char transactSqlMaxProject[] = "MAX(SYSTEM_ID)";

// The T-SQL trigger keeps the display name in a VARCHAR(255) before it cuts it.
constexpr int transactSqlNameLength = 255;

const char oracleHead[] = "TRIGGER {NAME} AFTER INSERT ON {OWNER} FOLDER_ITEM FOR EACH ROW "
                          "WHEN ((NEW.NODE_TYPE IN ('D', 'P')) AND (NEW.LIBRARY = 0)) "
                          "DECLARE DOCSID NUMBER; PROJECT_ID NUMBER; BEGIN ";

const char oracleInsert[] = "INSERT INTO {OWNER} PROJECT_COMPONENTS "
                            "(DESCRIPTION, LIBRARY, TYPE, PROJECT_ID, LINK, COMP_ORDER) "
                            "VALUES (SUBSTR(:NEW.DISPLAYNAME, 1, {N}), 0, 'D', PROJECT_ID, "
                            "DOCSID, NULL); ";

// The two PL/SQL bodies the stand-in knows. With exact fetches, a missing project ends the trigger
// through NO_DATA_FOUND, a missing profile leaves DOCSID NULL, and several matching rows raise
// TOO_MANY_ROWS (the insert into FOLDER_ITEM fails). With MAX(), none of them is an error.
const char oracleExactBody[]
    = "SELECT SYSTEM_ID INTO PROJECT_ID FROM {OWNER} PROJECT WHERE PROFILE_ID = {OPARENT}; "
      "BEGIN SELECT SYSTEM_ID INTO DOCSID FROM {OWNER} PROFILE WHERE DOCNUMBER = :NEW.DOCNUMBER; "
      "EXCEPTION WHEN NO_DATA_FOUND THEN DOCSID := NULL; END; "
      "{INSERT} "
      "EXCEPTION WHEN NO_DATA_FOUND THEN NULL; END;";

const char oracleMaxBody[]
    = "SELECT MAX(SYSTEM_ID) INTO PROJECT_ID FROM {OWNER} PROJECT WHERE PROFILE_ID = {OPARENT}; "
      "IF PROJECT_ID IS NULL THEN RETURN; END IF; "
      "SELECT MAX(SYSTEM_ID) INTO DOCSID FROM {OWNER} PROFILE WHERE DOCNUMBER = :NEW.DOCNUMBER; "
      "{INSERT} "
      "END;";

// The two ways of comparing PROJECT.PROFILE_ID with the new item's folder. FOLDER_ITEM.PARENT is a
// document number and PROFILE_ID a profile's SYSTEM_ID: only the second form compares like with
// like, but a library may still hold a trigger of the first, and it runs with its own meaning.
struct ParentForm {
    const char *text;
    bool mapsParent;
};
const ParentForm transactSqlParentForms[] = {
    { "(SELECT PARENT FROM INSERTED)", false },
    { "(SELECT SYSTEM_ID FROM {OWNER} PROFILE WHERE DOCNUMBER = (SELECT PARENT FROM INSERTED))",
        true },
};
const ParentForm oracleParentForms[] = {
    { ":NEW.PARENT", false },
    { "(SELECT SYSTEM_ID FROM {OWNER} PROFILE WHERE DOCNUMBER = :NEW.PARENT)", true },
};

// What a template match found.
struct Captures {
    QString nameOwner; // owner written before the trigger name, if any
    QString name;
    QStringList owners; // owners written before the tables
    QString text;
    int number = -1;
    bool mapsParent = false;
};

Tokens templateTokens(const QString &text)
{
    return *tokenize(text, nullptr);
}

bool sameToken(const Token &a, const Token &b)
{
    if (a.isName() && b.isName())
        return a.name() == b.name();
    if (a.kind != b.kind)
        return false;
    if (a.kind == TokenKind::Variable || a.kind == TokenKind::Number)
        return a.text.compare(b.text, Qt::CaseInsensitive) == 0;
    return a.text == b.text;
}

bool isPlaceholder(const Tokens &p, size_t i, const char *what)
{
    return i + 2 < p.size() && p[i].isOperator("{") && p[i + 1].isWord(what)
        && p[i + 2].isOperator("}");
}

bool matchTemplate(const Tokens &t, size_t &pos, const QString &templ, Captures &c);

// One of the parent forms at `pos`; on success `pos` is past it.
template<size_t N>
bool matchParent(const Tokens &t, size_t &pos, const ParentForm (&forms)[N], Captures &c)
{
    for (const ParentForm &form : forms) {
        Captures tried = c;
        size_t end = pos;
        if (matchTemplate(t, end, QString::fromLatin1(form.text), tried)) {
            c = tried;
            c.mapsParent = form.mapsParent;
            pos = end;
            return true;
        }
    }
    return false;
}

// Matches the statement from `pos` against a template; on success `pos` is past the match.
bool matchTemplate(const Tokens &t, size_t &pos, const QString &templ, Captures &c)
{
    const Tokens p = templateTokens(templ);
    size_t i = pos;
    for (size_t k = 0; k < p.size(); ++k) {
        if (isPlaceholder(p, k, "TPARENT") || isPlaceholder(p, k, "OPARENT")) {
            const bool matched = p[k + 1].isWord("TPARENT")
                ? matchParent(t, i, transactSqlParentForms, c)
                : matchParent(t, i, oracleParentForms, c);
            if (!matched)
                return false;
            k += 2;
            continue;
        }
        if (isPlaceholder(p, k, "OWNER")) {
            if (i + 1 < t.size() && t[i].isName() && t[i + 1].isOperator(".")) {
                c.owners << t[i].unquoted();
                i += 2;
            }
            k += 2;
            continue;
        }
        if (i >= t.size())
            return false;
        if (isPlaceholder(p, k, "NAME")) {
            if (!t[i].isName())
                return false;
            if (i + 2 < t.size() && t[i + 1].isOperator(".") && t[i + 2].isName()) {
                c.nameOwner = t[i].unquoted();
                i += 2;
            }
            c.name = t[i++].unquoted();
        } else if (isPlaceholder(p, k, "N")) {
            bool ok = false;
            c.number = t[i].kind == TokenKind::Number ? t[i].text.toInt(&ok) : -1;
            if (!ok || c.number <= 0)
                return false;
            ++i;
        } else if (isPlaceholder(p, k, "TEXT")) {
            if (t[i].kind != TokenKind::String)
                return false;
            c.text = t[i++].stringValue();
        } else {
            if (!sameToken(t[i], p[k]))
                return false;
            ++i;
            continue;
        }
        k += 2;
    }
    pos = i;
    return true;
}

QString qualified(const QString &owner, const QString &name)
{
    return quotedName(owner) + u'.' + quotedName(name);
}

// A name written with an owner that is not the library's: the engine knows no such object.
Outcome checkOwners(const Captures &c, const TranslationContext &context)
{
    QStringList owners = c.owners;
    if (!c.nameOwner.isEmpty())
        owners << c.nameOwner;
    for (const QString &owner : owners) {
        if (owner.compare(context.owner, Qt::CaseInsensitive) != 0)
            return Failure { SqlErrorKind::InvalidObject, owner + QStringLiteral(".FOLDER_ITEM") };
    }
    return std::nullopt;
}

// How the installed trigger behaves.
struct TriggerPlan {
    QString owner;
    QString name;
    bool transactSql = false; // T-SQL IF tests: a NULL NODE_TYPE or LIBRARY does not stop it
    int cut = 0; // characters of DISPLAYNAME kept in DESCRIPTION
    // PROFILE_ID is compared with the profile id of the parent's document number, not with PARENT.
    bool mapsParent = false;
    // The project is read exactly (a PL/SQL SELECT ... INTO, a T-SQL subquery of SYSTEM_ID):
    // several matching rows are an error. Read with MAX(), several rows are none.
    bool exactFetches = false;
};

const char subqueryError[]
    = "Subquery returned more than 1 value. This is not permitted when the subquery follows =, !=, "
      "<, <= , >, >= or when the subquery is used as an expression.";
const char tooManyRowsError[] = "ORA-01422: exact fetch returns more than requested number of rows";
const char singleRowSubqueryError[] = "ORA-01427: single-row subquery returns more than one row";

QString sqliteTrigger(const TriggerPlan &plan)
{
    const QString parentProfiles = QStringLiteral("FROM PROFILE WHERE DOCNUMBER = NEW.PARENT");
    const QString projects
        = QStringLiteral("FROM PROJECT WHERE PROFILE_ID = %1")
              .arg(plan.mapsParent ? QStringLiteral("(SELECT SYSTEM_ID %1)").arg(parentProfiles)
                                   : QStringLiteral("NEW.PARENT"));
    const QString profiles = QStringLiteral("FROM PROFILE WHERE DOCNUMBER = NEW.DOCNUMBER");
    const auto count
        = [](const QString &from) { return QStringLiteral("(SELECT COUNT(*) %1)").arg(from); };
    const QString when = plan.transactSql
        ? QStringLiteral(
            "(NEW.NODE_TYPE NOT IN ('D', 'P')) IS NOT 1 AND (NEW.LIBRARY <> 0) IS NOT 1")
        : QStringLiteral("NEW.NODE_TYPE IN ('D', 'P') AND NEW.LIBRARY = 0");

    // The engine's errors, in the order it would meet them: each check fails the filing.
    QList<std::pair<QString, QString>> checks; // message, condition
    if (plan.transactSql) {
        // T-SQL reads the profile and the project before it tests the project.
        QStringList several { count(profiles) + QStringLiteral(" > 1") };
        if (plan.mapsParent)
            several << count(parentProfiles) + QStringLiteral(" > 1");
        if (plan.exactFetches)
            several << count(projects) + QStringLiteral(" > 1");
        checks.append({ QString::fromLatin1(subqueryError), several.join(QStringLiteral(" OR ")) });
    } else {
        // PL/SQL reads the project first and stops at a missing one (NO_DATA_FOUND or RETURN).
        if (plan.mapsParent)
            checks.append({ QString::fromLatin1(singleRowSubqueryError),
                count(parentProfiles) + QStringLiteral(" > 1") });
        if (plan.exactFetches)
            checks.append({ QString::fromLatin1(tooManyRowsError),
                QStringLiteral("%1 > 1 OR (%1 = 1 AND %2 > 1)")
                    .arg(count(projects), count(profiles)) });
    }
    QString body;
    for (const auto &[message, condition] : checks)
        body += QStringLiteral("SELECT RAISE(ABORT, %1) WHERE %2; ")
                    .arg(quotedText(message), condition);
    body += QStringLiteral("INSERT INTO PROJECT_COMPONENTS "
                           "(DESCRIPTION, LIBRARY, TYPE, PROJECT_ID, LINK, COMP_ORDER) "
                           "SELECT substr(NEW.DISPLAYNAME, 1, %1), 0, 'D', P.ID, "
                           "(SELECT MAX(SYSTEM_ID) %2), NULL "
                           "FROM (SELECT MAX(SYSTEM_ID) AS ID %3) AS P WHERE P.ID IS NOT NULL;")
                .arg(plan.cut)
                .arg(profiles, projects);
    return QStringLiteral("CREATE TRIGGER %1 AFTER INSERT ON FOLDER_ITEM FOR EACH ROW WHEN %2 "
                          "BEGIN %3 END")
        .arg(qualified(plan.owner, plan.name), when, body);
}

Translation statements(const QStringList &list)
{
    Translation out;
    out.statements = list;
    return out;
}

Translation notMapped(const Tokens &t)
{
    return failed(SqlErrorKind::Syntax, t.empty() ? QString() : t.front().text);
}

Translation transactSqlDropTrigger(const Tokens &t, const TranslationContext &context)
{
    Captures c;
    size_t pos = 0;
    if (!matchTemplate(t, pos, QString::fromLatin1(transactSqlDrop), c) || pos != t.size())
        return notMapped(t);
    if (Outcome f = checkOwners(c, context))
        return failed(f->kind, f->detail);
    // object_id('[owner.]name'): the test names the trigger, perhaps with an owner.
    QStringList parts = c.text.trimmed().split(u'.');
    for (QString &part : parts) {
        if (part.startsWith(u'[') && part.endsWith(u']'))
            part = part.mid(1, part.size() - 2);
    }
    if (parts.size() > 2 || parts.back().compare(c.name, Qt::CaseInsensitive) != 0)
        return notMapped(t);
    // A name without an owner is looked for in the login's default schema, which need not be the
    // schema the library's tables (and the trigger) belong to.
    QString login = context.loginSchema ? context.loginSchema() : QString();
    if (login.isEmpty())
        login = context.owner;
    const QString tested = parts.size() == 2 ? parts.front() : login;
    const QString dropped = c.nameOwner.isEmpty() ? login : c.nameOwner;
    if (tested.compare(context.owner, Qt::CaseInsensitive) != 0)
        return statements({ QStringLiteral("SELECT 1 WHERE 0") }); // the test finds nothing
    if (dropped.compare(context.owner, Qt::CaseInsensitive) != 0)
        return notMapped(t); // a test and a drop of two different objects
    return statements(
        { QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(qualified(context.owner, c.name)) });
}

Translation transactSqlCreateTrigger(const Tokens &t, const TranslationContext &context)
{
    Captures c;
    bool exact = true;
    size_t pos = 0;
    const QString create = QString::fromLatin1(transactSqlCreate);
    if (!matchTemplate(t, pos,
            QString(create).replace("{PROJECTID}", QLatin1String(transactSqlExactProject)), c)
        || pos != t.size()) {
        exact = false;
        c = Captures();
        pos = 0;
        if (!matchTemplate(t, pos,
                QString(create).replace("{PROJECTID}", QLatin1String(transactSqlMaxProject)), c)
            || pos != t.size())
            return notMapped(t);
    }
    if (Outcome f = checkOwners(c, context))
        return failed(f->kind, f->detail);
    TriggerPlan plan;
    plan.owner = context.owner;
    plan.name = c.name;
    plan.transactSql = true;
    plan.cut = std::min(c.number, transactSqlNameLength);
    plan.mapsParent = c.mapsParent;
    plan.exactFetches = exact;
    // An existing trigger of that name makes SQLite fail as SQL Server does.
    return statements({ sqliteTrigger(plan) });
}

Translation oracleCreateTrigger(const Tokens &t, const TranslationContext &context)
{
    size_t pos = 1;
    const bool replace = t.size() > 3 && t[1].isWord("OR") && t[2].isWord("REPLACE");
    if (replace)
        pos = 3;
    Captures c;
    if (!matchTemplate(t, pos, QString::fromLatin1(oracleHead), c))
        return notMapped(t);
    const QString insert = QString::fromLatin1(oracleInsert);
    bool exact = true;
    size_t bodyEnd = pos;
    Captures body = c;
    if (!matchTemplate(
            t, bodyEnd, QString::fromLatin1(oracleExactBody).replace("{INSERT}", insert), body)) {
        exact = false;
        bodyEnd = pos;
        body = c;
        if (!matchTemplate(
                t, bodyEnd, QString::fromLatin1(oracleMaxBody).replace("{INSERT}", insert), body))
            return notMapped(t);
    }
    if (bodyEnd != t.size())
        return notMapped(t);
    if (Outcome f = checkOwners(body, context))
        return failed(f->kind, f->detail);
    TriggerPlan plan;
    plan.owner = context.owner;
    plan.name = body.name;
    plan.cut = body.number;
    plan.mapsParent = body.mapsParent;
    plan.exactFetches = exact;
    QStringList list;
    if (replace)
        list << QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(qualified(plan.owner, plan.name));
    list << sqliteTrigger(plan);
    return statements(list);
}

} // namespace

bool isTriggerStatement(const Tokens &t)
{
    if (!t.empty() && t[0].isWord("IF"))
        return true;
    if (t.size() < 2 || !t[0].isWord("CREATE"))
        return false;
    return t[1].isWord("TRIGGER")
        || (t.size() > 3 && t[1].isWord("OR") && t[2].isWord("REPLACE") && t[3].isWord("TRIGGER"));
}

Translation translateTrigger(const Tokens &tokens, const TranslationContext &context)
{
    if (isTransactSql(context.dialect)) {
        Tokens t = tokens; // T-SQL takes a closing semicolon
        if (t.back().isOperator(";"))
            t.pop_back();
        if (t[0].isWord("IF"))
            return transactSqlDropTrigger(t, context);
        return transactSqlCreateTrigger(t, context);
    }
    if (tokens[0].isWord("IF")) // T-SQL text on Oracle
        return notMapped(tokens);
    return oracleCreateTrigger(tokens, context);
}

} // namespace dm::sql
