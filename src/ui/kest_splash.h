#pragma once

#include "services/feedback.h"

#include <QDialog>
#include <QPointer>

class QFrame;
class QLabel;

namespace tarnwell {

// The build and DM client versions shown by the splash window and the About box.
struct VersionInfo {
    int MajorVersion = 0;
    QString BuildNumber;
    QString BuildDate;
    QString DMVersion;
    QString DMPatchLevel;
};

// The splash window shown while start-up runs (modeless, its LabelStatus is the status line) and
// the About box (modal). Every instance starts from the design texts; any key that reaches it, or
// a mouse button released over its frame, closes it and hands the focus back to the main window.
class KestSplash : public QDialog, public StatusWindow {
    Q_OBJECT

public:
    explicit KestSplash(QWidget *mainWindow = nullptr);

    // "(DM 5.3.1 patch 6)", or "(DM 5.3.1)" without a patch level.
    static QString dmVersionLine(const QString &dmVersion, const QString &dmPatchLevel);
    // "Build 43783 - Nov 14, 2019".
    static QString buildLine(const QString &buildNumber, const QString &buildDate);
    static QString copyrightLine(int majorVersion);
    static QString aboutText();

    // Puts the DM version line under the product name (once per call).
    void appendDMVersionLine(const QString &dmVersion, const QString &dmPatchLevel);
    void setBuildLine(const QString &buildNumber, const QString &buildDate);
    void setCopyrightLine(int majorVersion);
    // Fills the window as the About box: version, build and copyright lines and the About text.
    void fillAbout(const VersionInfo &info);

    // The status line of the splash window.
    QString statusCaption() const override;
    void setStatusCaption(const QString &caption) override;

    QFrame *KestSplashFrame() const { return m_frame; }
    QLabel *KestLogo() const { return m_logo; }
    QLabel *ProductName() const { return m_productName; }
    QLabel *KestVersion() const { return m_version; }
    QLabel *Copyright() const { return m_copyright; }
    QLabel *LabelWarning() const { return m_warning; }
    QLabel *LabelStatus() const { return m_status; }

    // Close handlers: the main window is enabled and takes the focus, the window closes.
    void Form_KeyPress(int keyAscii);
    void KestSplashFrame_MouseUp(Qt::MouseButton button);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void activateMainWindow();

    QPointer<QWidget> m_mainWindow;
    QFrame *m_frame = nullptr;
    QLabel *m_logo = nullptr;
    QLabel *m_productName = nullptr;
    QLabel *m_version = nullptr;
    QLabel *m_copyright = nullptr;
    QLabel *m_warning = nullptr;
    QLabel *m_status = nullptr;
};

} // namespace tarnwell
