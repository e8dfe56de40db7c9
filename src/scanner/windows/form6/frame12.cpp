/*
 * The about page: the logo, the support address and web site from the shell's links, and the
 * program version. The address and site widgets are buttons. One opens the support mail link, the
 * other the web site, in the desktop's default handler.
 */
#include "scanner/windows/form6/frame12.h"

#include "controls/text_conversion.h"
#include "scanner/shell/vendor_links.h"
#include "scanner/startup/program_version.h"
#include "scanner/windows/pictures.h"
#include "ui_frame12.h"

#include <QDesktopServices>
#include <QUrl>

namespace page {

Frame12::Frame12(QWidget* parent) : QFrame(parent), ui_(std::make_unique<Ui::Frame12>())
{
    ui_->setupUi(this);
    // The logo is drawn at the widget's size times the device pixel ratio, so it stays sharp on
    // high-density screens.
    ui_->picAboutLogo->setPixmap(pictures::pixmap("app_icon", ui_->picAboutLogo->size(), devicePixelRatioF()));
    // The button shows the support address, but a click opens supportMailLink, which is a separate
    // link.
    ui_->Label54->setText(controls::toQString(shell::supportAddress()));
    ui_->Label55->setText(controls::toQString(shell::webSite()));
    connect(ui_->Label54, &QAbstractButton::clicked, this, &Frame12::Label54_Click);
    connect(ui_->Label55, &QAbstractButton::clicked, this, &Frame12::Label55_Click);
}

Frame12::~Frame12() = default;

// The version is set only when this is called, not in the constructor.
void Frame12::showVersion()
{
    ui_->Label51->setText(controls::toQString(startup::programVersion()));
}

void Frame12::Label54_Click()
{
    QDesktopServices::openUrl(QUrl(controls::toQString(shell::supportMailLink())));
}

void Frame12::Label55_Click()
{
    QDesktopServices::openUrl(QUrl(controls::toQString(shell::webSite())));
}

}  // namespace page
