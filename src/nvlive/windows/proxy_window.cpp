#include "nvlive/windows/proxy_window.h"

#include "controls/accessible_roles.h"
#include "controls/keyboard.h"
#include "controls/text_conversion.h"
#include "controls/window_colours.h"
#include "nvlive/liveupdate_settings.h"
#include "nvlive/registry_settings.h"
#include "ui_proxy_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QScreen>

namespace nvlive {

namespace {

std::string readSetting(std::string_view name, std::string_view fallback)
{
    return RegistrySettings{}.read(platform::HKEY_LOCAL_MACHINE, kSettingsKey, name, fallback);
}

void saveSetting(std::string_view name, const std::string& text)
{
    // A refused write is ignored: the old values stay in force.
    (void)RegistrySettings{}.REGSaveSetting(platform::HKEY_LOCAL_MACHINE, kSettingsKey, name, text);
}

}  // namespace

ProxyWindow::ProxyWindow(QWidget* mainWindow)
    : QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint), ui_(std::make_unique<Ui::ProxyWindow>()),
      mainWindow_(mainWindow)
{
    // Before the form is built: building it already tells screen readers about the window.
    controls::setAccessibleRole(*this, QAccessible::Window);
    ui_->setupUi(this);
    controls::ownColours(*this);
    controls::prepareForKeyboard(*this);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    ui_->txtProxyIP->setText(controls::toQString(readSetting("Proxy IP", "")));
    ui_->txtProxyPort->setText(controls::toQString(readSetting("Proxy Port", "")));
    // Only 1 turns the proxy on (as the downloader reads it): any other
    // number shows unticked, and Save keeps it off unless the user ticks it.
    ui_->chkProxy->setChecked(numericValue(readSetting("Proxy Use", "0")) == 1);
    ui_->chkFTPPRoxy->setChecked(numericValue(readSetting("Proxy FTP", "0")) != 0);
    updateEnabledStates();
    ui_->cmdSave->setEnabled(false);

    connect(ui_->chkProxy, &QCheckBox::clicked, this, &ProxyWindow::chkProxy_Click);
    connect(ui_->txtProxyIP, &QLineEdit::textEdited, this, [this] { ui_->cmdSave->setEnabled(true); });
    connect(ui_->txtProxyPort, &QLineEdit::textEdited, this, [this] { ui_->cmdSave->setEnabled(true); });
    connect(ui_->cmdSave, &QPushButton::clicked, this, &ProxyWindow::cmdSave_Click);
    connect(ui_->cmdCancel, &QPushButton::clicked, this, &ProxyWindow::cmdCancel_Click);
}

ProxyWindow::~ProxyWindow() = default;

void ProxyWindow::updateEnabledStates()
{
    const bool on = ui_->chkProxy->isChecked();
    for (QLineEdit* box : {ui_->txtProxyIP, ui_->txtProxyPort}) {
        box->setEnabled(on);
        // The window (text-box) colour when the box can be typed in, the
        // button face when it cannot.
        const QPalette standard = controls::productPalette();
        QPalette palette = box->palette();
        palette.setColor(QPalette::Base, standard.color(QPalette::Active, on ? QPalette::Base : QPalette::Button));
        box->setPalette(palette);
    }
    ui_->chkFTPPRoxy->setEnabled(on);
}

void ProxyWindow::chkProxy_Click()
{
    ui_->cmdSave->setEnabled(true);
    updateEnabledStates();
}

void ProxyWindow::cmdSave_Click()
{
    saveSetting("Proxy IP", controls::toBytes(ui_->txtProxyIP->text()));
    saveSetting("Proxy Port", controls::toBytes(ui_->txtProxyPort->text()));
    saveSetting("Proxy Use", ui_->chkProxy->isChecked() ? "1" : "0");
    saveSetting("Proxy FTP", ui_->chkFTPPRoxy->isChecked() ? "1" : "0");
    ui_->cmdSave->setEnabled(false);
    close();
}

void ProxyWindow::cmdCancel_Click()
{
    close();
}

void ProxyWindow::closeEvent(QCloseEvent* event)
{
    if (mainWindow_)
        mainWindow_->setEnabled(true);
    event->accept();
}

}  // namespace nvlive
