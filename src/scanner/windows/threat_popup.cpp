#include "scanner/windows/threat_popup.h"

#include "controls/accessible_roles.h"
#include "controls/message_box.h"
#include "controls/mirroring.h"
#include "controls/task_list.h"
#include "controls/text_conversion.h"
#include "controls/twips.h"
#include "controls/window_colours.h"
#include "platform/files.h"
#include "scanner/shell/language.h"
#include "scanner/startup/scanner_state.h"
#include "scanner/startup/window_texts.h"
#include "scanner/windows/captions.h"
#include "scanner/windows/pictures.h"
#include "ui_threat_popup.h"

#include <QDesktopServices>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QUrl>

namespace {

constexpr int kSlideStepTwips = 50;
constexpr int kSlideIntervalMs = 1;
constexpr int kDwellMs = 10000;
const QColor kThreatFrame{0xff, 0xff, 0xe1};  // light yellow
const QColor kUpdateFrame{0xe1, 0xf5, 0xe1};  // light green
const QColor kThreatName{0x8b, 0x00, 0x00};   // dark red

// A QPointer turns null when its pop-up is deleted on close, so current() never returns a freed
// pop-up.
QPointer<ThreatPopup>& openPopup()
{
    static QPointer<ThreatPopup> popup;
    return popup;
}

void paint(QWidget* widget, QPalette::ColorRole role, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(role, colour);
    widget->setPalette(palette);
}

}  // namespace

// Opens a threat pop-up, closing any one already open, since only one exists at a time. Returns
// null when the pop-up acts at once instead of showing.
ThreatPopup* ThreatPopup::ShowThreatPopup(startup::ScannerState& state, const protection::ThreatRecord& record,
                                          bool offerMarkSafe)
{
    if (ThreatPopup* old = openPopup())
        old->close();
    auto* popup = new ThreatPopup(state, record, offerMarkSafe);
    openPopup() = popup;
    switch (popup->loadStep()) {
    case protection::PopupAct::Delete:
        popup->FreeLink2_Click();
        // act() has closed the pop-up, so no pointer to it is handed out.
        return nullptr;
    case protection::PopupAct::Quarantine:
        popup->act([popup] { return popup->actions_.quarantineByPolicy(popup->record_); });
        return nullptr;
    case protection::PopupAct::Offer:
    case protection::PopupAct::SayRemoved:
        break;
    }
    popup->show();
    // loadStep left its top at the screen's bottom edge, so the slide starts out of sight.
    popup->Timer1_->start();
    return popup;
}

ThreatPopup* ThreatPopup::current()
{
    return openPopup();
}

ThreatPopup::ThreatPopup(startup::ScannerState& state, const protection::ThreatRecord& record, bool offerMarkSafe)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      ui_(std::make_unique<Ui::ThreatPopup>()), state_(state), record_(record),
      actions_(state.lists, platform::applicationFolder()), Timer1_(new QTimer(this)), Timer2_(new QTimer(this))
{
    // Before the form is built: building it already tells screen readers about the window.
    controls::setAccessibleRole(*this, QAccessible::Window);
    ui_->setupUi(this);
    // Each close deletes the pop-up, which also nulls openPopup().
    setAttribute(Qt::WA_DeleteOnClose);
    // It announces; it never takes the keyboard from what the user is doing.
    setAttribute(Qt::WA_ShowWithoutActivating);
    controls::keepOutOfTaskList(*this);
    setFixedSize(size());
    controls::ownColours(*this);
    setAutoFillBackground(true);
    paint(this, QPalette::Window, Qt::white);
    paint(ui_->Frame1, QPalette::Window, kThreatFrame);
    paint(ui_->Frame2, QPalette::Window, kUpdateFrame);
    paint(ui_->label2, QPalette::WindowText, kThreatName);
    // The splash banner drawn for the pop-up's wider strip, so that it is not stretched.
    ui_->picBanner->setPixmap(pictures::pixmap("popup_banner", ui_->picBanner->size(), devicePixelRatioF()));
    ui_->picWarning->setPixmap(pictures::pixmap("status_threat", ui_->picWarning->size(), devicePixelRatioF()));
    ui_->Image1->setIcon(pictures::icon("close"));
    ui_->Image1->setIconSize(ui_->Image1->size());

    ui_->label2->setText(controls::toQString(record_.name));
    ui_->label2->setToolTip(controls::toQString(record_.path));
    // loadStep shows FreeLink5 whatever this says when the act is not Offer.
    ui_->FreeLink5->setVisible(offerMarkSafe);

    Timer1_->setObjectName("Timer1");
    Timer1_->setInterval(kSlideIntervalMs);
    Timer2_->setObjectName("Timer2");
    Timer2_->setInterval(kDwellMs);
    connect(Timer1_, &QTimer::timeout, this, &ThreatPopup::Timer1_Timer);
    connect(Timer2_, &QTimer::timeout, this, &ThreatPopup::Timer2_Timer);
    connect(ui_->FreeLink1, &QAbstractButton::clicked, this, &ThreatPopup::FreeLink1_Click);
    connect(ui_->FreeLink2, &QAbstractButton::clicked, this, &ThreatPopup::FreeLink2_Click);
    connect(ui_->FreeLink3, &QAbstractButton::clicked, this, &ThreatPopup::FreeLink3_Click);
    // FreeLink4 and the close picture only dismiss the pop-up.
    connect(ui_->FreeLink4, &QAbstractButton::clicked, this, &QWidget::close);
    connect(ui_->FreeLink5, &QAbstractButton::clicked, this, &ThreatPopup::FreeLink5_Click);
    connect(ui_->Image1, &QAbstractButton::clicked, this, &QWidget::close);
}

ThreatPopup::~ThreatPopup() = default;

QString ThreatPopup::Text1() const
{
    return controls::toQString(protection::popupRecordText(record_));
}

protection::PopupAct ThreatPopup::loadStep()
{
    const std::string language = shell::currentLanguageFile();
    const std::vector<startup::Caption> texts = startup::threatPopupCaptions(language, shell::ThreatPopupReader);
    captions::apply(this, texts);
    // A right-to-left language reads the pop-up from its right edge, as it
    // reads the main window. The form is made left to right, once per pop-up.
    setLayoutDirection(captions::direction(texts));
    // The direction comes from the captions read just above, so mirroring follows the chosen
    // language.
    if (layoutDirection() == Qt::RightToLeft) {
        controls::mirrorForm(this);
        // The banner's own picture has the emblem on the right, clear of
        // the close button that is now on the left.
        ui_->picBanner->setPixmap(pictures::pixmap("popup_banner_rtl", ui_->picBanner->size(), devicePixelRatioF()));
    }
    captions::applyAccessibleNames(this, startup::threatPopupCaptions(language, shell::AccessibleNames));
    // The top is set to the screen's full height in twips, that is, at the bottom edge.
    moveToTop(screenAreas().screen.height() * controls::kTwipsPerPixel);

    const protection::PopupAct act = protection::popupAct(state_.updateNoticed);
    // For any act but Offer, the choice links give way to Label3, and FreeLink5 is always shown.
    if (act != protection::PopupAct::Offer) {
        ui_->Label3->show();
        ui_->FreeLink2->hide();
        ui_->FreeLink3->hide();
        ui_->FreeLink4->hide();
        ui_->FreeLink5->show();
    }
    return act;
}

void ThreatPopup::setScreenAreas(const ScreenAreas& areas)
{
    fixedAreas_ = areas;
}

ThreatPopup::ScreenAreas ThreatPopup::screenAreas() const
{
    // Areas given through setScreenAreas take the place of the real screen's; with no screen, both
    // areas are empty.
    if (fixedAreas_)
        return *fixedAreas_;
    const QScreen* screen = this->screen();
    if (screen == nullptr)
        return {};
    return {screen->geometry(), screen->availableGeometry()};
}

int ThreatPopup::taskbarTwips(const ScreenAreas& areas) const
{
    // Whatever the desktop reserves at the bottom; none is 0.
    const int reserved = areas.screen.bottom() - areas.available.bottom();
    // For example, a screen bottom of 1079 and a free bottom of 1039 reserve 40 pixels. A free
    // area reaching lower than the screen gives 0.
    return std::max(reserved, 0) * controls::kTwipsPerPixel;
}

void ThreatPopup::moveToTop(int topTwips)
{
    topTwips_ = topTwips;
    const ScreenAreas areas = screenAreas();
    // The right edge at the right of the free area: a panel at the right
    // does not cover it.
    move(areas.available.right() + 1 - width(), areas.screen.top() + controls::twipsToPixels(topTwips_));
}

void ThreatPopup::Timer1_Timer()
{
    const ScreenAreas areas = screenAreas();
    const int screenTwips = areas.screen.height() * controls::kTwipsPerPixel;
    const int heightTwips = height() * controls::kTwipsPerPixel;
    // While the bottom plus the taskbar lies below the screen's height, the pop-up rises one step
    // per tick. Once it fits, the dwell begins.
    if (topTwips_ + heightTwips + taskbarTwips(areas) > screenTwips) {
        moveToTop(topTwips_ - kSlideStepTwips);
        return;
    }
    Timer1_->stop();
    // Timer2_Timer shortens this interval, so it is set again here to make the first wait always
    // the full dwell.
    Timer2_->setInterval(kDwellMs);
    Timer2_->start();
}

void ThreatPopup::Timer2_Timer()
{
    const ScreenAreas areas = screenAreas();
    const int screenTwips = areas.screen.height() * controls::kTwipsPerPixel;
    // After the dwell, each tick lowers the pop-up a step at the slide interval until its top
    // reaches the taskbar line. Then it stops and closes.
    if (topTwips_ + taskbarTwips(areas) < screenTwips) {
        moveToTop(topTwips_ + kSlideStepTwips);
        Timer2_->setInterval(kSlideIntervalMs);
        return;
    }
    Timer2_->stop();
    close();
}

void ThreatPopup::act(const std::function<std::optional<std::string>()>& action)
{
    // The action runs before the pop-up closes. Its failure text is shown afterwards, with no
    // parent, since the pop-up is being deleted.
    const std::optional<std::string> failure = action();
    close();
    if (!failure)
        return;
    controls::MessageRequest request;
    request.icon = QMessageBox::Warning;
    request.title = QStringLiteral("Norvane Anti Malware Scanner");
    request.text = controls::toQString(*failure);
    controls::showMessageBox(nullptr, request);
}

void ThreatPopup::FreeLink1_Click()
{
    // Opens the address built from the record in the desktop's default handler.
    QDesktopServices::openUrl(QUrl(controls::toQString(protection::ThreatPopupActions::FreeLink1_Address(record_))));
}

void ThreatPopup::FreeLink2_Click()
{
    act([this] { return actions_.FreeLink2_Click(record_); });
}

void ThreatPopup::FreeLink3_Click()
{
    act([this] { return actions_.FreeLink3_Click(record_); });
}

void ThreatPopup::FreeLink5_Click()
{
    act([this] { return actions_.FreeLink5_Click(record_); });
}
