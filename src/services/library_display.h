#pragma once

#include <QString>
#include <QStringList>

namespace tarnwell {

// The main-window controls that show the current library and its per-library values. The main
// window implements it; the library connection only talks to this interface.
class LibraryDisplay {
public:
    virtual ~LibraryDisplay() = default;

    // LabelUserName, LabelPrimaryGroup, LabelLibraryName: captions, and the user label's tool tip.
    virtual void setLabelUserName(const QString &caption) = 0;
    virtual void setLabelUserNameToolTip(const QString &toolTip) = 0;
    virtual void setLabelPrimaryGroup(const QString &caption) = 0;
    virtual void setLabelLibraryName(const QString &caption) = 0;

    // MNLibList, the Libraries menu: the library name each item shows, in menu order, and the
    // check mark of an item (0-based).
    virtual QStringList MNLibListNames() const = 0;
    virtual void setMNLibListChecked(int index, bool checked) = 0;

    // ComboRootFolder: replaces the entries and selects one (0-based; -1 selects nothing).
    virtual void setComboRootFolderEntries(const QStringList &entries, int selected) = 0;
    virtual void setComboRootFolderEnabled(bool enabled) = 0;

    // CheckPublicFolders ("Make Folders Public").
    virtual bool CheckPublicFolders() const = 0;
    virtual void setCheckPublicFolders(bool ticked) = 0;

    // TextDefaultWorkspace.
    virtual void setTextDefaultWorkspace(const QString &text) = 0;

    // Sounds the warning beep.
    virtual void Beep() = 0;
};

} // namespace tarnwell
