#pragma once

// The "DM Local Settings" dialog: the DM library properties (the operator's rights and the library
// parameters) of any library, and the operator's primary library, user ID and primary group.

#include "services/dm_context.h"
#include "services/scope_guards.h"

#include <QDialog>
#include <QString>

#include <memory>
#include <optional>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QStatusBar;

namespace dm {
class DMLibraryProperties;
} // namespace dm

namespace tarnwell {

class BusyPointer;

// The controls, named as their objectName.
struct KestOptionsControls {
    QGroupBox *FrameProperties = nullptr;
    QLabel *LabelLibList = nullptr;
    QComboBox *ComboLibList = nullptr;
    QLabel *LabelPropertyValue = nullptr;
    QComboBox *ComboPropertyItem = nullptr;
    QLabel *LabelPropertyResult = nullptr;
    QGroupBox *FrameButtons = nullptr;
    QPushButton *ButtonExit = nullptr;
    QStatusBar *StatusBarInfo = nullptr;
    // The status bar's panels: primary library, user ID, primary group.
    QLabel *Panels[3] = {};
};

// Choosing a library in the dialog makes it the program's current library while the dialog is
// open; however the dialog closes (Close, the window's close box, Esc), the library that was
// current when it opened is made current again.
class KestOptions : public QDialog {
    Q_OBJECT

public:
    // Both are borrowed and must outlive the dialog.
    KestOptions(const DmContext &context, BusyPointer &pointer, QWidget *parent = nullptr);
    ~KestOptions() override;

    const KestOptionsControls &controls() const { return m_ui; }
    // The library current when the dialog opened; empty once it has been made current again.
    QString SavedLibraryName() const { return m_entry ? m_entry->name() : QString(); }

    // Handlers.
    void Form_Load();
    void ComboLibList_Click();
    void ComboPropertyItem_Click();
    void ButtonExit_Click();
    void Form_Unload();

    // Every way of closing the dialog ends here.
    void done(int result) override;

    // A property value as the platform writes it: True or False for Booleans.
    static QString valueText(const QVariant &value);

private:
    void fillPanels();
    QString propertyValue(const QString &name) const;
    template<typename Step> void skipOnFailure(Step &&step);

    DmContext m_context;
    BusyPointer &m_pointer;
    KestOptionsControls m_ui;
    std::optional<EntryLibrary> m_entry;
    // The library chosen last could not be connected; no values are shown while it is chosen.
    bool m_connectFailed = false;
    std::shared_ptr<dm::DMLibraryProperties> m_libraryProperties;
};

} // namespace tarnwell
