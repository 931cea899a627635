/*
 * Builds and runs the DM Local Settings dialog. The constructor creates every control in code and
 * connects the two combo boxes and the Close button to their handlers. Form_Load must then be
 * called: it records the entry library, fills the status panels and both lists, and selects the
 * current library and the first property. Choosing a library connects to it through the shared
 * connection, then refreshes the panels and the shown value; choosing a property looks its value
 * up in the current library. Each platform call runs inside skipOnFailure, so one failure is
 * logged and the others still run, and done restores the entry library however the dialog closes.
 */
#include "ui/kest_options.h"

#include "dm/dm_objects.h"
#include "services/dm_session.h"
#include "services/library_connection.h"
#include "services/trapped_error.h"
#include "ui/widget_colours.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace tarnwell {

namespace {

const QColor kWindowBlue(128, 128, 255);
const QColor kFrameBlue(192, 192, 255);
const QColor kLightCyan(128, 255, 255);
const QColor kLightGrey(224, 224, 224);

// Plain text keeps library and property names from being read as markup.
QLabel *makeLabel(QWidget *parent, const char *name, const QString &text)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

QComboBox *makeCombo(QWidget *parent, const char *name)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(QLatin1String(name));
    // Each combo widens to its longest entry as items are added.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return combo;
}

} // namespace

// m_context holds a copy of the context; the busy pointer is kept only as a reference.
KestOptions::KestOptions(const DmContext &context, BusyPointer &pointer, QWidget *parent)
    : QDialog(parent)
    , m_context(context)
    , m_pointer(pointer)
{
    setObjectName(u"KestOptions"_s);
    setWindowTitle(u"DM Local Settings"_s);
    setModal(true);
    QFont font(u"Segoe UI"_s);
    font.setPointSizeF(8.25);
    setFont(font);
    setBackground(this, kWindowBlue);

    m_ui.FrameProperties = new QGroupBox(this);
    m_ui.FrameProperties->setObjectName(u"FrameProperties"_s);
    setBackground(m_ui.FrameProperties, kFrameBlue);
    m_ui.LabelLibList = makeLabel(m_ui.FrameProperties, "LabelLibList", u"Library:"_s);
    m_ui.ComboLibList = makeCombo(m_ui.FrameProperties, "ComboLibList");
    m_ui.LabelPropertyValue
        = makeLabel(m_ui.FrameProperties, "LabelPropertyValue", u"Property Value:"_s);
    m_ui.ComboPropertyItem = makeCombo(m_ui.FrameProperties, "ComboPropertyItem");
    m_ui.LabelPropertyResult = makeLabel(m_ui.FrameProperties, "LabelPropertyResult", QString());
    setBackground(m_ui.LabelPropertyResult, kLightGrey);
    QFont resultFont(u"Segoe UI"_s);
    resultFont.setPointSizeF(9);
    m_ui.LabelPropertyResult->setFont(resultFont);
    m_ui.LabelPropertyResult->setFrameShape(QFrame::Panel);
    // The shown value can be selected and copied but not edited.
    m_ui.LabelPropertyResult->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_ui.LabelLibList->setBuddy(m_ui.ComboLibList);
    m_ui.LabelPropertyValue->setBuddy(m_ui.ComboPropertyItem);

    auto *grid = new QGridLayout(m_ui.FrameProperties);
    grid->addWidget(m_ui.LabelLibList, 0, 0);
    grid->addWidget(m_ui.ComboLibList, 0, 1);
    grid->addWidget(m_ui.LabelPropertyValue, 1, 0);
    grid->addWidget(m_ui.ComboPropertyItem, 1, 1);
    // The value label spans both columns, under the captions and the combos.
    grid->addWidget(m_ui.LabelPropertyResult, 2, 0, 1, 2);
    // Only the combo column takes extra width, so the captions keep their natural size.
    grid->setColumnStretch(1, 1);

    m_ui.FrameButtons = new QGroupBox(this);
    m_ui.FrameButtons->setObjectName(u"FrameButtons"_s);
    setBackground(m_ui.FrameButtons, kFrameBlue);
    m_ui.ButtonExit = new QPushButton(u"&Close"_s, m_ui.FrameButtons);
    m_ui.ButtonExit->setObjectName(u"ButtonExit"_s);
    // With auto-default off, Close does not become the default button just because it has focus.
    m_ui.ButtonExit->setAutoDefault(false);
    setBackground(m_ui.ButtonExit, kLightCyan);
    auto *buttons = new QHBoxLayout(m_ui.FrameButtons);
    buttons->addStretch(1);
    buttons->addWidget(m_ui.ButtonExit);

    m_ui.StatusBarInfo = new QStatusBar(this);
    m_ui.StatusBarInfo->setObjectName(u"StatusBarInfo"_s);
    m_ui.StatusBarInfo->setSizeGripEnabled(false);
    const QString panelTips[]
        = { u"Your primary library"_s, u"Your User ID"_s, u"Your primary group"_s };
    // Creates three panels of equal stretch sharing the bar's width, named StatusBarInfoPanel1 to
    // StatusBarInfoPanel3; the tool tips follow the same order as Panels.
    for (int i = 0; i < 3; ++i) {
        QLabel *panel = makeLabel(m_ui.StatusBarInfo,
            QStringLiteral("StatusBarInfoPanel%1").arg(i + 1).toLatin1().constData(), QString());
        panel->setToolTip(panelTips[i]);
        m_ui.StatusBarInfo->addWidget(panel, 1);
        m_ui.Panels[i] = panel;
    }

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_ui.FrameProperties);
    layout->addWidget(m_ui.FrameButtons);
    layout->addWidget(m_ui.StatusBarInfo);

    // currentIndexChanged is also raised by changes made in code, so Form_Load blocks it while
    // filling the lists.
    connect(
        m_ui.ComboLibList, &QComboBox::currentIndexChanged, this, &KestOptions::ComboLibList_Click);
    connect(m_ui.ComboPropertyItem, &QComboBox::currentIndexChanged, this,
        &KestOptions::ComboPropertyItem_Click);
    connect(m_ui.ButtonExit, &QPushButton::clicked, this, &KestOptions::ButtonExit_Click);
}

// m_entry is set only between a successful Form_Load and done, so a dialog closed normally
// restores nothing here.
KestOptions::~KestOptions()
{
    // Destroyed while open (its owner went first): the entry library is still made current again.
    if (m_entry)
        skipOnFailure([this] { m_entry->restore(); });
}

// Every step of the dialog goes on after a failure; the failure itself is reported in the log.
template<typename Step> void KestOptions::skipOnFailure(Step &&step)
{
    try {
        step();
    } catch (...) {
        // The exception is swallowed and not rethrown; the report is built by TrappedError inside
        // the handler.
        m_context.feedback.ReportError(TrappedError());
    }
}

QString KestOptions::valueText(const QVariant &value)
{
    // QVariant would write a Boolean in lower case; here it becomes True or False, and every other
    // type uses toString.
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? u"True"_s : u"False"_s;
    return value.toString();
}

void KestOptions::fillPanels()
{
    // Three separate steps, so a failure reading one panel's value still leaves the other two
    // filled.
    skipOnFailure([this] {
        dm::DMApplication *fusion = m_context.dm.Fusion();
        // The primary library comes from the application object and does not depend on the chosen
        // library; the panel is empty when there is none.
        const auto primary = fusion ? fusion->PrimaryLibrary() : nullptr;
        m_ui.Panels[0]->setText(primary ? primary->Name() : QString());
    });
    skipOnFailure([this] {
        dm::DMLibrary *lib = m_context.connection.Lib();
        m_ui.Panels[1]->setText(lib ? lib->UserName() : QString());
    });
    skipOnFailure([this] {
        dm::DMLibrary *lib = m_context.connection.Lib();
        m_ui.Panels[2]->setText(lib ? lib->PrimaryGroup() : QString());
    });
}

// The value of the current library's property of that name (any case); empty when the library has
// no such property.
QString KestOptions::propertyValue(const QString &name) const
{
    dm::DMLibrary *lib = m_context.connection.Lib();
    // The name is empty while the property list has no selection, and then no lookup is made.
    if (!lib || name.isEmpty())
        return {};
    const auto properties = lib->Properties();
    const int count = properties ? properties->Count() : 0;
    // The collection is indexed from 1 to Count inclusive; the first name that matches wins.
    for (int i = 1; i <= count; ++i) {
        const auto property = properties->Item(i);
        if (property->Name().compare(name, Qt::CaseInsensitive) == 0)
            return valueText(property->Value());
    }
    return {};
}

void KestOptions::Form_Load()
{
    Feedback &feedback = m_context.feedback;
    dm::DMLibrary *lib = m_context.connection.Lib();
    // Without a library, m_entry stays empty, so closing the dialog has nothing to restore.
    if (!lib) {
        feedback.ShowMessage(u"Library object not set - cannot continue"_s, MessageStyle::Critical,
            feedback.AppTitle());
        return;
    }
    // Must come before any library is selected below, because selecting one can change the
    // connection's current library.
    m_entry.emplace(m_context.connection);
    fillPanels();

    // The lists are filled without raising their handlers; the selections below raise them as
    // the operator's choice would.
    skipOnFailure([&] {
        const QSignalBlocker blocker(m_ui.ComboLibList);
        if (dm::DMLibraries *libs = m_context.dm.Libs()) {
            const int count = libs->Count();
            for (int i = 1; i <= count; ++i)
                m_ui.ComboLibList->addItem(libs->Item(i)->Name());
        }
        // Adding to an empty combo selects its first item; -1 clears that, so the selection below
        // is a real change and raises the handler.
        m_ui.ComboLibList->setCurrentIndex(-1);
    });
    skipOnFailure([&] {
        // The match is exact; when the current library is not listed, nothing is selected and no
        // handler runs.
        const int current = m_ui.ComboLibList->findText(lib->Name(), Qt::MatchExactly);
        if (current >= 0)
            m_ui.ComboLibList->setCurrentIndex(current);
    });

    skipOnFailure([&] {
        const QSignalBlocker blocker(m_ui.ComboPropertyItem);
        m_ui.ComboPropertyItem->clear();
        // The property names listed come from the library current at load time, and
        // m_libraryProperties keeps that collection.
        m_libraryProperties = lib->Properties();
        const int count = m_libraryProperties ? m_libraryProperties->Count() : 0;
        for (int i = 1; i <= count; ++i)
            m_ui.ComboPropertyItem->addItem(m_libraryProperties->Item(i)->Name());
        m_ui.ComboPropertyItem->setCurrentIndex(-1);
    });
    // Outside the blocker, so selecting the first property raises ComboPropertyItem_Click and
    // shows its value.
    if (m_ui.ComboPropertyItem->count() > 0)
        m_ui.ComboPropertyItem->setCurrentIndex(0);

    m_pointer.setBusy(false);
    feedback.processEvents();
}

void KestOptions::ComboLibList_Click()
{
    Feedback &feedback = m_context.feedback;
    const QString chosen = m_ui.ComboLibList->currentText();
    // An index of -1 means the list was just cleared or reset, not a choice by the operator.
    if (m_ui.ComboLibList->currentIndex() < 0)
        return;
    bool current = false;
    skipOnFailure([&] {
        dm::DMLibrary *lib = m_context.connection.Lib();
        // The name comparison is case-sensitive. If reading the name fails, current stays false
        // and a connect is attempted.
        current = lib && lib->Name() == chosen;
    });
    // After a failed connect the library left current is not the one shown: choosing it again
    // must fill the dialog anew.
    if (current && !m_connectFailed)
        return;

    BusyScope busy(&m_pointer);
    feedback.processEvents();
    // m_connectFailed stays true until a later connect succeeds, and ComboPropertyItem_Click shows
    // nothing while it holds.
    m_connectFailed = !m_context.connection.ConnectLibrary(chosen);
    if (m_connectFailed) {
        // The library still current is another one: none of its values may show under this name.
        // The primary library (panel 1) does not depend on the choice and stays.
        m_ui.Panels[1]->clear();
        m_ui.Panels[2]->clear();
        m_ui.LabelPropertyResult->clear();
        busy.restore();
        feedback.processEvents();
        feedback.ShowMessage(u"Error: Unable to connect to library "_s + chosen,
            MessageStyle::Critical, feedback.AppTitle());
        return;
    }
    fillPanels();
    // Cleared first, so a failed lookup leaves the label empty instead of showing the previous
    // library's value.
    m_ui.LabelPropertyResult->clear();
    skipOnFailure([this] {
        m_ui.LabelPropertyResult->setText(propertyValue(m_ui.ComboPropertyItem->currentText()));
    });
    busy.restore();
    feedback.processEvents();
}

void KestOptions::ComboPropertyItem_Click()
{
    // Cleared before the check, so no value from an earlier library remains while a failed connect
    // is in force.
    m_ui.LabelPropertyResult->clear();
    if (m_connectFailed)
        return;
    skipOnFailure([this] {
        m_ui.LabelPropertyResult->setText(propertyValue(m_ui.ComboPropertyItem->currentText()));
    });
}

void KestOptions::ButtonExit_Click()
{
    Form_Unload();
}

void KestOptions::Form_Unload()
{
    // Close goes through done, like Esc and the window's close box.
    done(QDialog::Rejected);
}

void KestOptions::done(int result)
{
    // The entry library is restored at most once: reset empties m_entry, so the destructor and any
    // later done skip the restore, and SavedLibraryName then returns empty.
    if (m_entry)
        skipOnFailure([this] { m_entry->restore(); });
    m_entry.reset();
    // The base class hides the dialog and sets its result, which ends exec when the dialog was
    // shown that way.
    QDialog::done(result);
}

} // namespace tarnwell
