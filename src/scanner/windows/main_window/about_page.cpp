/*
 * Builds the about page: the logo, the support address and the web site as clickable labels, and
 * the version, which is filled on demand. Each click hands a link to the desktop's default
 * handler.
 */
#include "scanner/windows/main_window/about_page.h"

#include "controls/text_conversion.h"
#include "scanner/shell/vendor_links.h"
#include "scanner/startup/program_version.h"
#include "scanner/windows/pictures.h"
#include "ui_about_page.h"

#include <QDesktopServices>
#include <QUrl>

namespace page {

AboutPage::AboutPage(QWidget* parent) : QFrame(parent), ui_(std::make_unique<Ui::AboutPage>())
{
    ui_->setupUi(this);
    // The logo is rendered to the label's size at the screen's pixel ratio.
    ui_->picAboutLogo->setPixmap(pictures::pixmap("app_icon", ui_->picAboutLogo->size(), devicePixelRatioF()));
    // The support label shows the plain address, but a click on it opens the mail link from
    // supportMailLink, so the text and the target can differ.
    ui_->Label54->setText(controls::toQString(shell::supportAddress()));
    ui_->Label55->setText(controls::toQString(shell::webSite()));
    connect(ui_->Label54, &QAbstractButton::clicked, this, &AboutPage::Label54_Click);
    connect(ui_->Label55, &QAbstractButton::clicked, this, &AboutPage::Label55_Click);
}

AboutPage::~AboutPage() = default;

// The version is not set when the page is built; it is filled only when showVersion runs, which
// the main window does each time the page is opened.
void AboutPage::showVersion()
{
    ui_->Label51->setText(controls::toQString(startup::programVersion()));
}

void AboutPage::Label54_Click()
{
    // openUrl passes the link to whatever handles mail links on the desktop; its result is not
    // checked, so a failed open stays silent.
    QDesktopServices::openUrl(QUrl(controls::toQString(shell::supportMailLink())));
}

void AboutPage::Label55_Click()
{
    QDesktopServices::openUrl(QUrl(controls::toQString(shell::webSite())));
}

}  // namespace page
