#include "ui/kest_splash.h"

#include "ui/fitted_label.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>

// Resources of a static library must be registered by name, outside any namespace.
static void registerUiResources()
{
    Q_INIT_RESOURCE(ui);
}

namespace tarnwell {

namespace {

const QColor kBlue(0, 0, 255);
const QColor kLightGrey(224, 224, 224);
const QColor kDarkBlue(0, 0, 192);
const QColor kDarkRed(128, 0, 0);
const QColor kWhite(255, 255, 255);

const QString kMakerName = QStringLiteral("Kest Software");
const QString kMakerAddress = QStringLiteral("Kest Software, 14 Harrow Lane, Tarnwell TW4 9KS");

template<typename Label = QLabel>
Label *makeLabel(QWidget *parent, const char *name, const QString &text, const QRect &geometry)
{
    auto *label = new Label(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(geometry);
    return label;
}

void paint(QWidget *widget, const QColor &background, const QColor &text = QColor())
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, background);
    if (text.isValid())
        palette.setColor(QPalette::WindowText, text);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

} // namespace

KestSplash::KestSplash(QWidget *mainWindow)
    : QDialog(nullptr, Qt::Dialog | Qt::FramelessWindowHint)
    , m_mainWindow(mainWindow)
{
    // Registration must happen before the logo is loaded from the resource path below.
    registerUiResources();
    setObjectName(QStringLiteral("KestSplash"));
    // The object survives being closed, so its text, such as statusCaption, can still be read
    // after done.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // Closing the splash while the main window is still hidden must not end the program.
    setAttribute(Qt::WA_QuitOnClose, false);
    // The size is fixed because every child below is placed at absolute coordinates inside it.
    setFixedSize(480, 276);
    paint(this, kBlue);

    m_frame = new QFrame(this);
    m_frame->setObjectName(QStringLiteral("KestSplashFrame"));
    m_frame->setFrameShape(QFrame::Box);
    m_frame->setGeometry(8, 8, 464, 260);
    m_frame->setFont(QFont(QStringLiteral("Arial"), 8));
    paint(m_frame, kLightGrey);
    // Routes the frame's mouse releases through eventFilter.
    m_frame->installEventFilter(this);

    m_logo = makeLabel(m_frame, "KestLogo", QString(), QRect(16, 16, 64, 64));
    // scaled defaults to ignoring the aspect ratio, so any logo image is stretched to exactly 64
    // by 64.
    m_logo->setPixmap(QPixmap(QStringLiteral(":/icons/logo.xpm")).scaled(64, 64));

    m_productName = makeLabel(m_frame, "ProductName",
        QStringLiteral("Tarnwell Migration for DM Libraries Migration Module") + QString(8, u' '),
        QRect(96, 16, 352, 100));
    // Wrapping inside the 100-pixel-high area leaves room for the DM version line that
    // appendDMVersionLine adds below the name.
    m_productName->setWordWrap(true);
    m_productName->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont productFont(QStringLiteral("Tahoma"));
    productFont.setPointSizeF(14.25);
    m_productName->setFont(productFont);
    paint(m_productName, kWhite, kDarkBlue);

    m_version
        = makeLabel(m_frame, "KestVersion", QStringLiteral("Build Date"), QRect(96, 124, 352, 20));
    paint(m_version, kWhite);
    m_copyright
        = makeLabel(m_frame, "Copyright", QStringLiteral("Copyright"), QRect(96, 150, 352, 20));
    paint(m_copyright, kWhite);

    m_warning = makeLabel(m_frame, "LabelWarning",
        QStringLiteral("Warning: this program is protected by copyright law. "
                       "Copying or distributing it, in whole or in part, "
                       "without the maker's permission is prohibited."),
        QRect(16, 178, 432, 36));
    m_warning->setWordWrap(true);

    // A long text shows its start.
    m_status = makeLabel<FittedLabel>(m_frame, "LabelStatus", QString(), QRect(16, 218, 432, 34));
    // With AlignCenter, FittedLabel centres the whole block of lines vertically and each line
    // horizontally.
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setWordWrap(true);
    paint(m_status, kLightGrey, kDarkRed);
}

QString KestSplash::dmVersionLine(const QString &dmVersion, const QString &dmPatchLevel)
{
    // With version A and patch B the line reads "(DM A patch B)"; with an empty patch it reads
    // "(DM A)".
    QString line = QStringLiteral("(DM ") + dmVersion;
    if (!dmPatchLevel.isEmpty())
        line += QStringLiteral(" patch ") + dmPatchLevel;
    return line + u')';
}

QString KestSplash::buildLine(const QString &buildNumber, const QString &buildDate)
{
    // With number 12 and date D the line reads "Build 12 - D".
    return QStringLiteral("Build ") + buildNumber + QStringLiteral(" - ") + buildDate;
}

QString KestSplash::copyrightLine(int majorVersion)
{
    return QStringLiteral("Copyright \u00A9 ") + QString::number(majorVersion) + u' ' + kMakerName;
}

QString KestSplash::aboutText()
{
    // Two lines: the address text, then the key prompt; the status label puts each on its own
    // line.
    return kMakerAddress + u'\n' + QStringLiteral("Press any key to continue");
}

void KestSplash::appendDMVersionLine(const QString &dmVersion, const QString &dmPatchLevel)
{
    // Appends to whatever the label holds now, so each call adds another line.
    m_productName->setText(m_productName->text() + u'\n' + dmVersionLine(dmVersion, dmPatchLevel));
}

void KestSplash::setBuildLine(const QString &buildNumber, const QString &buildDate)
{
    m_version->setText(buildLine(buildNumber, buildDate));
}

void KestSplash::setCopyrightLine(int majorVersion)
{
    m_copyright->setText(copyrightLine(majorVersion));
}

void KestSplash::fillAbout(const VersionInfo &info)
{
    appendDMVersionLine(info.DMVersion, info.DMPatchLevel);
    setBuildLine(info.BuildNumber, info.BuildDate);
    setCopyrightLine(info.MajorVersion);
    // Set directly, so unlike setStatusCaption this text gets no tool tip.
    m_status->setText(aboutText());
}

QString KestSplash::statusCaption() const
{
    return m_status->text();
}

void KestSplash::setStatusCaption(const QString &caption)
{
    m_status->setText(caption);
    // The label may show only the start of a long text.
    m_status->setToolTip(plainToolTip(caption));
}

void KestSplash::activateMainWindow()
{
    // With no main window, closing the box only ends the dialog.
    if (m_mainWindow) {
        m_mainWindow->setEnabled(true);
        m_mainWindow->activateWindow();
        m_mainWindow->setFocus();
    }
}

void KestSplash::Form_KeyPress(int)
{
    hide();
    activateMainWindow();
    done(QDialog::Accepted);
}

void KestSplash::KestSplashFrame_MouseUp(Qt::MouseButton)
{
    activateMainWindow();
    done(QDialog::Accepted);
}

void KestSplash::keyPressEvent(QKeyEvent *event)
{
    // Only keys that produce a character reach the window as a key press (Enter and Esc do;
    // Shift or an arrow key alone do not).
    if (event->text().isEmpty()) {
        // Ignored keys are passed on and do not close the box.
        event->ignore();
        return;
    }
    Form_KeyPress(event->text().at(0).unicode());
}

bool KestSplash::eventFilter(QObject *watched, QEvent *event)
{
    // Only button releases on the frame itself close the box; the event is consumed, and every
    // other event goes to the default handling.
    if (watched == m_frame && event->type() == QEvent::MouseButtonRelease) {
        KestSplashFrame_MouseUp(static_cast<QMouseEvent *>(event)->button());
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace tarnwell
