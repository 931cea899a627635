#include "folders/folder_engine.h"
#include "folders/folder_sql.h"
#include "services/library_connection.h"
#include "services/sql_runner.h"

#include "dm/dm_objects.h"
#include "services/feedback.h"
#include "services/scope_guards.h"
#include "services/text_utils.h"
#include "services/trapped_error.h"

#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace tarnwell {

namespace {

// DMProfile.SetFlags before the trustee list is written back.
constexpr int kTrusteeFlags = 16;
// The rights of the item's author and typist.
constexpr qint64 kFullRights = 255;

// One security row of the folder: a person's or a group's ID beside its rights, all trimmed.
struct FolderTrustee {
    QString userId;
    QString groupId;
    QString rights;
};

// The item as the security statements need it.
struct ItemFacts {
    qint64 systemId = 0;
    QString author;
    QString typist;
    double defaultRights = 0;
};

// The folder's trustees that name a person or a group and carry rights.
std::vector<FolderTrustee> readTrustees(const SqlResult &rows)
{
    std::vector<FolderTrustee> trustees;
    trustees.reserve(std::size_t(rows.rowCount()));
    for (const SqlRow &row : rows) {
        const FolderTrustee trustee { trimBlanks(row.text(1)), trimBlanks(row.text(2)),
            trimBlanks(row.text(3)) };
        if ((!trustee.userId.isEmpty() || !trustee.groupId.isEmpty()) && !trustee.rights.isEmpty())
            trustees.push_back(trustee);
    }
    return trustees;
}

// The "Error:" line of a statement that failed: the security of the document is not set.
void securityNotSet(const DmContext &c, const QString &document)
{
    c.log(u"Error: A statement failed in library "_s + c.currentLibraryName()
        + u" - cannot set security for document #"_s + document);
    c.separator();
}

// The same for a read; a read of the SQL object that raised is reported as the operation's trap
// reports an error. The step stops there.
Step readFailed(const DmContext &c, const std::optional<ErrorInfo> &lost, const QString &document)
{
    if (lost)
        c.feedback.ReportError(*lost);
    else
        securityNotSet(c, document);
    return Step::Stop;
}

// Writes the item's security rows: its author and typist with full rights, then each folder
// trustee who is neither of them, found again by ID in the item's library. Stops, after an
// "Error:" line, at the first statement that fails.
Step writeSecurity(const DmContext &c, qint32 DocNumber, const ItemFacts &item,
    const std::vector<FolderTrustee> &trustees)
{
    const QString document = formatWhole(DocNumber);
    bool written = true;
    const auto run = [&](const QString &statement) {
        if (written && !c.sql.exec(statement)) {
            securityNotSet(c, document);
            written = false;
        }
    };

    if (item.defaultRights == 0) {
        // An unsecured item keeps whatever rows it has; it only becomes secured.
        c.log(u"Enabling Default Rights for document #"_s + document);
        c.separator();
        run(folder_sql::enableDefaultRights(item.systemId));
    } else {
        c.log(u"Removing existing trustees from document #"_s + document);
        c.separator();
        run(folder_sql::removeTrustees(item.systemId));
    }

    c.log(u"Adding security for author "_s + item.author);
    c.separator();
    run(folder_sql::addPersonTrustee(item.author, kFullRights, item.systemId));
    if (item.typist != item.author) {
        c.log(u"Adding security for typist "_s + item.typist);
        c.separator();
        run(folder_sql::addPersonTrustee(item.typist, kFullRights, item.systemId));
    }

    c.log(u"Adding "_s + formatWhole(qint64(trustees.size()))
        + u" folder trustee(s) to profiled document"_s);
    c.separator();
    for (const FolderTrustee &trustee : trustees) {
        const qint64 rights = qint64(leadingNumber(trustee.rights));
        if (!trustee.userId.isEmpty() && trustee.userId != item.author
            && trustee.userId != item.typist)
            run(folder_sql::addPersonTrustee(trustee.userId, rights, item.systemId));
        else if (!trustee.groupId.isEmpty())
            run(folder_sql::addGroupTrustee(trustee.groupId, rights, item.systemId));
    }
    return written ? Step::GoOn : Step::Stop;
}

// An item with trustee rows but no security of its own keeps those rows beside its folder's
// trustees. They are noted with the item's filing before the item is secured; when a process
// ended after that, the item is found secured, and the rows noted are written back in place of
// what it has now, so that the item is taken as unsecured again. Stops after an "Error:" line.
Step keepOwnTrustees(
    const DmContext &c, FilingJournal *journal, PendingFiling filing, ItemFacts &item)
{
    if (!journal)
        return Step::GoOn;
    const QString document = formatWhole(filing.docNumber);
    if (const std::optional<PendingFiling> earlier = journal->unfinished(filing);
        earlier && !earlier->ownTrustees.empty()) {
        c.log(u"Restoring the "_s + formatWhole(qint64(earlier->ownTrustees.size()))
            + u" trustee row(s) document #"_s + document
            + u" had of its own before an interrupted run secured it"_s);
        c.separator();
        bool written = c.sql.exec(folder_sql::removeTrustees(item.systemId)).ok;
        for (const PendingFiling::TrusteeRow &row : earlier->ownTrustees) {
            const QString add
                = folder_sql::addTrusteeRow(row.personOrGroup, row.rights, item.systemId);
            written = written && c.sql.exec(add).ok;
        }
        if (!written) {
            securityNotSet(c, document);
            return Step::Stop;
        }
        item.defaultRights = 0;
        return Step::GoOn;
    }
    if (item.defaultRights != 0)
        return Step::GoOn;
    {
        const SqlResult rows = c.sql.query(folder_sql::itemTrustees(item.systemId));
        if (!rows)
            return readFailed(c, lostRead(rows), document);
        for (const SqlRow &row : rows)
            filing.ownTrustees.push_back({ qint32(row.number(1)), qint32(row.number(2)) });
    }
    if (filing.ownTrustees.empty() || journal->noteOwnTrustees(filing))
        return Step::GoOn;
    c.log(u"Error: Unable to note the trustees of document #"_s + document
        + u" - cannot set security"_s);
    c.separator();
    return Step::Stop;
}

Step connectTo(const DmContext &c, const QString &library)
{
    if (c.connection.ConnectLibrary(library))
        return Step::GoOn;
    c.log(u"Error: Unable to connect to library "_s + library);
    c.separator();
    return Step::Stop;
}

// The parent folder's trustees, in the folder's library. Stops when the folder is unsecured or
// none of its rows names a person or group with rights, or after an "Error:" line; either way the
// log says why the document's security is left alone.
Step parentTrustees(const DmContext &c, qint32 Parent, const QString &document,
    std::vector<FolderTrustee> &trustees)
{
    const QString noTrustees
        = u"No trustees found for parent folder - not setting security for document #"_s + document;
    const SqlLookup<double> folderRights = c.sql.firstNumber(folder_sql::defaultRights(Parent));
    if (!folderRights.ok)
        return readFailed(c, lostRead(folderRights), document);
    if (folderRights.value.value_or(0) == 0) {
        c.log(noTrustees);
        return Step::Stop;
    }

    {
        const SqlResult rows
            = c.sql.query(folder_sql::folderTrustees(c.connection.OuterJoin(), Parent));
        if (!rows)
            return readFailed(c, lostRead(rows), document);
        if (rows.empty()) {
            c.log(noTrustees);
            return Step::Stop;
        }
        trustees = readTrustees(rows);
    }
    if (trustees.empty()) {
        c.log(u"No trustees found for parent folder #"_s + formatWhole(Parent)
            + u" - not changing security for document #"_s + document);
        return Step::Stop;
    }
    return Step::GoOn;
}

// The document's profile facts, in the document's library; stops after an "Error:" line.
Step itemFacts(const DmContext &c, qint32 DocNumber, ItemFacts &item)
{
    const QString document = formatWhole(DocNumber);
    bool found = false;
    {
        const SqlResult facts = c.sql.query(folder_sql::itemSecurityFacts(DocNumber));
        if (!facts)
            return readFailed(c, lostRead(facts), document);
        found = !facts.empty();
        if (found) {
            const SqlRow &row = facts.row(0);
            item.systemId = qint64(row.number(1));
            item.author = trimBlanks(row.text(2));
            item.typist = trimBlanks(row.text(3));
            item.defaultRights = row.number(4);
        }
    }
    if (!found || item.systemId == 0) {
        c.log(u"Error: Unable to locate profile for document #"_s + document
            + u" - cannot set security"_s);
        return Step::Stop;
    }
    return Step::GoOn;
}

} // namespace

bool FolderEngine::InheritSecurity(
    qint32 DocNumber, qint32 Parent, const QString &Folder_Library, const QString &Document_Library)
{
    const DmContext &c = m_context;
    if (!c.sessionReady(u"InheritSecurity"_s))
        return false;
    if (DocNumber == 0 || Parent == 0) {
        c.log(u"Error: No document number or parent folder id specified - cannot set security "
              u"inheritance"_s);
        return false;
    }

    const EntryLibrary entry(c.connection);
    const QString document = formatWhole(DocNumber);
    const QString folder = formatWhole(Parent);
    bool finalizing = false;
    bool result = false;
    try {
        result = [&] {
            c.status(u"Preparing to set security for document #"_s + document
                + u" to match security from folder #"_s + folder);
            c.separator();
            std::vector<FolderTrustee> trustees;
            if (connectTo(c, Folder_Library) == Step::Stop
                || parentTrustees(c, Parent, document, trustees) == Step::Stop)
                return false;

            c.log(u"Setting security for document #"_s + document
                + u" to match the security of folder #"_s + folder);
            c.separator();
            ItemFacts item;
            if (connectTo(c, Document_Library) == Step::Stop
                || itemFacts(c, DocNumber, item) == Step::Stop
                || keepOwnTrustees(c, m_filingJournal,
                       { DocNumber, Parent, Folder_Library, Document_Library, {}, {}, {} }, item)
                    == Step::Stop
                || writeSecurity(c, DocNumber, item, trustees) == Step::Stop)
                return false;

            c.log(u"Finalizing security on document #"_s + document);
            c.separator();
            finalizing = true;
            finalizeTrustees(DocNumber);

            c.log(u"Finished adding "_s + formatWhole(qint64(trustees.size()))
                + u" folder trustees to profiled document"_s);
            c.separator();
            return true;
        }();
    } catch (...) {
        const ErrorInfo error = TrappedError();
        c.feedback.ReportError(error);
        if (finalizing)
            closeProfileObject();
        result = false;
    }
    return result;
}

void FolderEngine::finalizeTrustees(qint32 DocNumber)
{
    // DM finalises the trustees it now finds on the item: the list is read again and written back
    // by a save.
    closeProfileObject();
    m_profileObject = m_context.connection.Lib()->OpenProfile(DocNumber);
    if (m_profileObject) {
        const double secured
            = m_profileObject->Columns()->Item(u"$DEFAULT_RIGHTS"_s)->Value().toDouble();
        const int trusteeCount = m_profileObject->Trustees()->Count();
        if (secured != 0 && trusteeCount != 0) {
            m_profileObject->SetFlags(kTrusteeFlags);
            m_trusteeList = m_profileObject->Trustees();
            m_trusteeList->Refresh();
            m_trusteeList->SetModified(true);
            // A failed save is not detected: the rows written above stand.
            m_profileObject->Save(qint16(SaveMode()));
            m_profileObject->Close();
        }
    }
    m_profileObject.reset();
}

} // namespace tarnwell
