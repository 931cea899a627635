#pragma once

// The DM Extensions API object model of the stand-in: the session (DMApplication), its libraries
// and their properties, profiles and folders with their columns, trustees and contents, and the
// DM browser and client objects. Objects are made by class name with createObject(); a failing
// call throws DMError. The objects work on the library databases of the installation at $DM_HOME
// and write the rows the DM server writes; what a call writes is committed when it returns (or,
// inside a transaction the caller opened on the same connection, with that transaction).
//
// Ownership: objects are handed out as std::shared_ptr; releasing an object is resetting the
// pointer. A profile or folder is one object: a DMFolder is also its own DMProfile.

#include "dm/dm_object.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace dm {

class LibraryDatabase;
class Server;

class DMLibraries;
class DMLibrary;
class DMLibraryProperties;
class DMProfile;
class DMFolder;
class DMColumns;
class DMFolderList;
class DMTrustees;

namespace detail {
struct Session;
struct ProfileState;
} // namespace detail

// The DM library picker: given the library names in order, the 0-based position chosen, or
// nothing when the operator cancels. The ui layer installs its dialog; tests install an answer.
using LibraryPicker = std::function<std::optional<int>(const QStringList &libraryNames)>;
void setLibraryPicker(LibraryPicker picker); // an empty function: every pick is cancelled

// The last error of a profile or folder save or add.
class DMLastError {
public:
    DMLastError() = default;
    DMLastError(qint32 number, QString text)
        : m_number(number)
        , m_text(std::move(text))
    {
    }
    qint32 ErrorNumber() const { return m_number; }
    const QString &ErrorText() const { return m_text; }

private:
    qint32 m_number = 0;
    QString m_text;
};

// The DM session: logged in when it is created.
class DMApplication : public DMObject {
public:
    ~DMApplication() override;

    std::shared_ptr<DMLibraries> Libraries();
    std::shared_ptr<DMLibrary> CurrentLibrary(); // nothing when the session has none
    // The name the installation gives its current library, whether or not a library has it
    // (empty: none is set); says why CurrentLibrary gives nothing.
    QString CurrentLibraryName() const;
    std::shared_ptr<DMLibrary> PrimaryLibrary();
    QString DST() const; // the security token; empty = not logged in
    void SetParentWindow(quintptr windowHandle);
    std::shared_ptr<DMLibrary> PickLibrary(); // nothing = cancelled

    // Stand-in extensions (demo, tests): the session's DM server, and a library's database
    // connection, which the SQL object and every DM object of the server share.
    const std::shared_ptr<Server> &server() const;
    LibraryDatabase &database(const DMLibrary &library) const;

    explicit DMApplication(std::shared_ptr<detail::Session> session); // use createObject()

private:
    std::shared_ptr<detail::Session> m_session;
};

class DMLibraries : public DMObject {
public:
    int Count() const;
    std::shared_ptr<DMLibrary> Item(int index) const; // 1-based; out of range raises

    DMLibraries(std::shared_ptr<detail::Session> session, bool empty);

private:
    std::shared_ptr<detail::Session> m_session;
    bool m_empty;
};

class DMLibrary : public DMObject {
public:
    QString Name() const; // exact DM spelling
    QString UserName() const; // the operator's login ID here; may be empty
    QString PrimaryGroup() const;
    bool IsPrimary() const;
    // Whether the library's database takes no changes (its file cannot be written); logging in to
    // it still succeeds. Raises when the database cannot be opened.
    bool IsReadOnly() const;
    // Stand-in extension: the file that holds the library's database.
    QString DatabaseFile() const;
    std::shared_ptr<DMLibraryProperties> Properties() const;
    // Nothing for an unknown document number (OpenFolder: also for one that is not a folder).
    // OpenProfile gives a DMFolder (as its profile) when the number is a folder.
    std::shared_ptr<DMProfile> OpenProfile(qint32 docNumber) const;
    std::shared_ptr<DMFolder> OpenFolder(qint32 docNumber) const;
    std::shared_ptr<DMFolder> NewFolder() const; // unsaved
    void Activate(); // the session's current library from now on

    DMLibrary(std::shared_ptr<detail::Session> session, int index);

private:
    std::shared_ptr<detail::Session> m_session;
    int m_index; // position in the installation's libraries
};

class DMLibraryProperty : public DMObject {
public:
    DMLibraryProperty(QString name, QVariant value)
        : m_name(std::move(name))
        , m_value(std::move(value))
    {
    }
    const QString &Name() const { return m_name; }
    const QVariant &Value() const { return m_value; } // rights and parameters are real Booleans

private:
    QString m_name;
    QVariant m_value;
};

class DMLibraryProperties : public DMObject {
public:
    explicit DMLibraryProperties(std::vector<std::shared_ptr<DMLibraryProperty>> items)
        : m_items(std::move(items))
    {
    }
    int Count() const { return int(m_items.size()); }
    std::shared_ptr<DMLibraryProperty> Item(int index) const; // 1-based; out of range raises
    std::shared_ptr<DMLibraryProperty> Item(const QString &key) const; // any case; unknown raises

private:
    std::vector<std::shared_ptr<DMLibraryProperty>> m_items;
};

// A document's profile. Reads the rows as they are when it is opened; Save writes the changed
// columns (a new profile: every row DM writes for it).
class DMProfile : public DMObject {
public:
    ~DMProfile() override;

    std::shared_ptr<DMLibrary> Library() const;
    QString Name() const;
    qint32 DocNumber() const; // 0 until saved
    QString FormName() const;
    std::shared_ptr<DMColumns> Columns();
    std::shared_ptr<DMTrustees> Trustees();
    // The folders holding the item in every library that could be searched; a library that
    // cannot be opened or read is left out and named (DMFolderList::LibrariesNotSearched).
    std::shared_ptr<DMFolderList> ParentFolders() const;
    void SetFlags(int flags); // recorded
    // Unsaved changes are discarded; later calls raise, except DocNumber and Library.
    void Close();
    bool Save(int mode); // False: see LastError()
    DMLastError LastError() const;

    explicit DMProfile(std::shared_ptr<detail::ProfileState> state);

protected:
    friend class DMFolder; // adds other profiles
    std::shared_ptr<detail::ProfileState> m_state;
};

// A folder; also its own profile.
class DMFolder : public DMProfile {
public:
    QString Title() const;
    void SetTitle(const QString &title);
    void SetName(const QString &name); // the DOCNAME column
    void SetPublic(bool isPublic); // saved: a root folder entry (ROOT_OBJECT) or none
    std::shared_ptr<DMFolderList> Items() const;
    // Adds an item; the FOLDER_ITEM row is written by the folder's next Save.
    bool AddDocument(const std::shared_ptr<DMProfile> &profile);
    bool AddSubfolder(const std::shared_ptr<DMFolder> &folder);
    // The same save as DMProfile.Save (one object); only the injected fault it answers to differs.
    bool Save(int mode);

    explicit DMFolder(std::shared_ptr<detail::ProfileState> state);
};

class DMColumn : public DMObject {
public:
    QString Name() const;
    int Type() const; // 4 = numeric
    QVariant Value() const; // "" for empty text, 0 for an empty number; NULL reads as empty
    void SetValue(const QVariant &value);
    bool OverwriteFlag() const;
    bool SkipFlag() const;

    DMColumn(std::shared_ptr<detail::ProfileState> state, int column);

private:
    std::shared_ptr<detail::ProfileState> m_state;
    int m_column;
};

class DMColumns : public DMObject {
public:
    int Count() const;
    std::shared_ptr<DMColumn> Item(int index) const; // 1-based
    std::shared_ptr<DMColumn> Item(const QString &name) const; // any case; "$DEFAULT_RIGHTS" too
    void SetDefaults(); // the operator's profile defaults of the library

    explicit DMColumns(std::shared_ptr<detail::ProfileState> state);

private:
    std::shared_ptr<detail::ProfileState> m_state;
};

// Folder contents (DMFolder.Items, in chain order) or the folders holding a profile
// (DMProfile.ParentFolders). Entries know their DocNumber, Name and Library.
class DMFolderList : public DMObject {
public:
    struct Entry {
        qint32 rowId = 0; // FOLDER_ITEM.SYSTEM_ID (contents only)
        qint32 docNumber = 0;
        QString name;
        int library = 0; // position in the session's libraries
    };

    // A library a parent-folder list could not search (it cannot be opened or read), and why.
    struct NotSearched {
        QString library;
        QString reason;
    };

    int Count() const { return int(m_entries.size()); }
    std::shared_ptr<DMFolder> Item(int index) const; // 1-based; out of range raises
    // Parent folders only: the libraries left out.
    const std::vector<NotSearched> &LibrariesNotSearched() const { return m_notSearched; }
    // Contents only: deletes the item's row at once and relinks the chain; the positions behind
    // it move up.
    void Remove(int index);

    // `owner`: the folder (contents) or the profile (parent folders) the list belongs to.
    DMFolderList(
        std::shared_ptr<detail::ProfileState> owner, std::vector<Entry> entries, bool contents);

private:
    friend class DMProfile;

    std::shared_ptr<detail::ProfileState> m_owner;
    std::vector<Entry> m_entries;
    std::vector<NotSearched> m_notSearched;
    bool m_contents;
};

class DMTrusteeEntry : public DMObject {
public:
    bool CanControlAccess() const; // rights include 128

    explicit DMTrusteeEntry(qint32 rights)
        : m_rights(rights)
    {
    }

private:
    qint32 m_rights;
};

// A profile's trustees, read from its SECURITY rows when the profile was opened.
class DMTrustees : public DMObject {
public:
    int Count() const;
    std::shared_ptr<DMTrusteeEntry> Lookup(const QString &userId) const; // direct entry or nothing
    void Refresh(); // re-reads the rows
    void SetModified(bool modified); // the profile's next Save writes the list back

    explicit DMTrustees(std::shared_ptr<detail::ProfileState> state);

private:
    std::shared_ptr<detail::ProfileState> m_state;
};

class DMClient : public DMObject {
public:
    // Recorded. Ends the DM client of the process: the server's library connections are closed.
    void Terminate();
};

class DMBrowser : public DMObject {
public:
    void Start(const std::shared_ptr<DMClient> &client, const std::shared_ptr<DMObject> &none);
};

// --- fault injection and recorded calls (tests only)
// ----------------------------------------------

namespace faults {

enum class Call {
    Create, // createObject; target = class name (empty: every class)
    DST, // DMApplication.DST reads empty (at log-in or later)
    Libraries, // DMApplication.Libraries: Nothing, or Zero (Count 0)
    CurrentLibrary, // Nothing
    LibrariesItem, // DMLibraries.Item: Nothing or Raise; index = position (0: any)
    UserName, // DMLibrary.UserName: Nothing (reads empty) or Raise; target = library
    NewFolder, // Nothing, or Zero (an object whose DocNumber stays 0 when saved)
    OpenProfile, // Nothing, or Zero (an object with DocNumber 0)
    OpenFolder, // Nothing, or Zero
    ProfileSave, // DMProfile.Save: FalseWithError, FalseWithoutError, TrueWithZero (DocNumber 0)
    FolderSave, // DMFolder.Save: the same outcomes
    AddDocument, // FalseWithError, FalseWithoutError
    AddSubfolder, // FalseWithError, FalseWithoutError
    FolderListRemove, // Raise
    TrusteesLookup, // Raise
    CanControlAccess, // Raise
    DefaultRights, // the "$DEFAULT_RIGHTS" value raises when read
};

enum class Outcome { Nothing, Zero, Raise, FalseWithError, FalseWithoutError, TrueWithZero };

struct Fault {
    Fault(Call call, Outcome outcome = Outcome::Nothing, QString target = {}, int index = 0,
        int times = -1, qint32 errorNumber = dmerror::Injected,
        QString errorText = QStringLiteral("Injected failure"))
        : call(call)
        , outcome(outcome)
        , target(std::move(target))
        , index(index)
        , times(times)
        , errorNumber(errorNumber)
        , errorText(std::move(errorText))
    {
    }

    Call call;
    Outcome outcome;
    QString target; // library name (any case) or class name; empty = every one
    int index; // DMLibraries.Item position; 0 = every position
    int times; // how many matching calls it hits; -1 = until cleared
    qint32 errorNumber;
    QString errorText;
};

void injectFault(const Fault &fault);
// Removes every fault, recorded call and the library picker, and lets the next object start a
// fresh DM server (so a test sees an installation it has just changed).
void reset();

// Calls the stand-in records instead of acting on: "DMBrowser.Start", "DMClient.Terminate",
// "DMApplication.SetParentWindow <handle>", "DMProfile.SetFlags <flags>", "DMLibrary.Activate
// <name>", in call order.
QStringList recordedCalls();

} // namespace faults

} // namespace dm
