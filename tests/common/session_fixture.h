#pragma once

// A session on a temporary DM installation, for tests of every part that works in DM: the
// installation's libraries, a Feedback with fakes and a fixed clock, in-memory settings, a fake
// main window and library display, a recorded process end, and the Session wired to them.
//
//   SessionHarness h({{u"MAINLIB"_s, 1}, {u"ORALIB"_s, 2, u"SCOTT"_s}});
//   ASSERT_TRUE(h.start());   // StartFusion on the installation's current library
//   h.session.sql.query(u"SELECT ... FROM [OWNER].PEOPLE"_s);

#include "common/dm_fixture.h"
#include "common/services_fakes.h"
#include "services/library_display.h"
#include "services/session.h"
#include "services/settings_store.h"

#include <QList>
#include <QMap>
#include <QVariant>
#include <vector>

namespace tarnwell::testing {

// The main-window controls of the current library, as plain values.
class FakeLibraryDisplay final : public LibraryDisplay {
public:
    void setLabelUserName(const QString &caption) override { LabelUserName = caption; }
    void setLabelUserNameToolTip(const QString &toolTip) override { UserNameToolTip = toolTip; }
    void setLabelPrimaryGroup(const QString &caption) override { LabelPrimaryGroup = caption; }
    void setLabelLibraryName(const QString &caption) override { LabelLibraryName = caption; }
    QStringList MNLibListNames() const override { return MNLibList; }
    void setMNLibListChecked(int index, bool checked) override
    {
        MNLibListChecked[index] = checked;
    }
    void setComboRootFolderEntries(const QStringList &entries, int selected) override
    {
        ComboRootFolder = entries;
        ComboRootFolderIndex = selected;
    }
    void setComboRootFolderEnabled(bool enabled) override { ComboRootFolderEnabled = enabled; }
    bool CheckPublicFolders() const override { return PublicFolders; }
    void setCheckPublicFolders(bool ticked) override { PublicFolders = ticked; }
    void setTextDefaultWorkspace(const QString &text) override { TextDefaultWorkspace = text; }
    void Beep() override { ++Beeps; }

    QString LabelUserName;
    QString UserNameToolTip;
    QString LabelPrimaryGroup;
    QString LabelLibraryName;
    QStringList MNLibList;
    QMap<int, bool> MNLibListChecked;
    QStringList ComboRootFolder;
    int ComboRootFolderIndex = -1;
    bool ComboRootFolderEnabled = true;
    bool PublicFolders = true;
    QString TextDefaultWorkspace;
    int Beeps = 0;
};

class FakeSessionWindow final : public SessionWindow {
public:
    quintptr WindowHandle() const override { return 4711; }
    int MousePointer() const override { return pointer; }
    void setMousePointer(int p) override
    {
        pointer = p;
        pointers.append(p);
    }
    SavedWindowState WindowState() const override { return state; }

    int pointer = Pointer::Default;
    QList<int> pointers;
    SavedWindowState state;
};

// Records the end of the process instead of ending it.
class RecordingProcessEnd final : public ProcessEnd {
public:
    void EndProcess(int exitStatus) override { statuses.append(exitStatus); }
    QList<int> statuses;
};

class SessionHarness {
public:
    // The installation's libraries; the first is primary and the session's current library. Each
    // gets the library properties the system reads (the rights on, unique document names off).
    explicit SessionHarness(
        const std::vector<dmtest::LibrarySpec> &libraries = { dmtest::LibrarySpec {} });
    ~SessionHarness();

    // Starts the session (StartFusion).
    bool start();

    // Changes a library property of the installation; applies to sessions started afterwards
    // and, through the running server, to the current one.
    void setLibraryProperty(const QString &library, const QString &name, const QVariant &value);
    // The log lines written since the harness was made (or since clearLog()), and the same with
    // the time stamp of error lines taken out ("Error: (2020-11-14 02:05:09 PM) x" -> "Error: x").
    QStringList log() const;
    QStringList plainLog() const;
    void clearLog();

    dmtest::DmFixture dm;
    FeedbackHarness feedback;
    MemorySettingsStore settings;
    RecordingProcessEnd processEnd;
    FakeSessionWindow window;
    FakeLibraryDisplay display;
    Session session;

private:
    int m_logStart = 0;
};

// While it lives, the connection is lost while the result of every statement that holds
// `statement` (as the runner logs it, with the owner in place) is read: every value read of that
// result raises the SQL object's error, and the next statement runs on a sound connection again.
class LostReadOn {
public:
    LostReadOn(const SessionHarness &h, const QString &statement);
    ~LostReadOn();
    LostReadOn(const LostReadOn &) = delete;
    LostReadOn &operator=(const LostReadOn &) = delete;

    // How many such statements ran.
    int statements() const { return m_statements; }

private:
    int m_statements = 0;
};

// Where the log holds the one report of a lost read: the SQL object's error as the trap of a raised
// error writes it. -1, with a test failure, when the log does not hold it once.
qsizetype lostReadReport(const QStringList &log);

} // namespace tarnwell::testing
