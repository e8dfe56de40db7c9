/*
 * Wires the results page to the response layer. It finds the page's view3 tree, buttons and status
 * label by object name, wraps them in a ResultsPageAdapter, and builds ResultActions.
 * ResultActions works over the scan loop's view3 and List7 lists, the registry records, the
 * quarantine store, and this object as session control. The threat handler is installed as the
 * scan loop's virus callback and removed again on destruction, since that callback captures this
 * object.
 */
#include "scanner/windows/main_window/results_controller.h"

#include "controls/text_conversion.h"
#include "platform/files.h"
#include "scanner/engine/scan_loop.h"
#include "scanner/engine/vendor_lookup.h"
#include "scanner/startup/scanner_state.h"
#include "scanner/windows/main_window/results_page.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QLabel>
#include <QTreeWidget>
#include <QUrl>

ResultsController::ResultsController(page::ResultsPage& frame, startup::ScannerState& state, engine::ScanLoop& loop,
                                     const std::vector<std::string>& registryRecords)
    : state_(state), loop_(loop), view3_(*frame.findChild<QTreeWidget*>("view3")),
      store_(platform::applicationFolder()), handler_(store_)
{
    auto button = [&frame](const char* name) { return frame.findChild<QAbstractButton*>(name); };
    page_ = std::make_unique<page::ResultsPageAdapter>(view3_, *button("Command15"), *button("Check1"),
                                                       *frame.findChild<QLabel*>("lblResultsStatus"), *frame.window());
    actions_ = std::make_unique<response::ResultActions>(
        *page_, response::ResultLists{loop.view3, loop.List7, registryRecords}, state.lists, store_,
        static_cast<platform::SessionControl&>(*this), platform::applicationFolder());
    loop.virus = [this](const std::string& path, const platform::ScannedFile* image) {
        return handler_.virus(path, image);
    };
    handler_.tellFailures = [this](std::string_view text) { page_->showWarning(response::kWarningTitle, text); };

    connect(button("Command15"), &QAbstractButton::clicked, this, [this] { actions_->Command15_Click(); });
    connect(button("Command22"), &QAbstractButton::clicked, this, [this] { actions_->Command22_Click(); });
    connect(button("Command2"), &QAbstractButton::clicked, this, [this] { actions_->Command2_Click(); });
    connect(button("Check1"), &QAbstractButton::clicked, this, [this](bool ticked) { actions_->Check1_Click(ticked); });
    // itemPressed records the tick state before the click. itemClicked can then tell a click on
    // the tick box, which changes that state, from a click elsewhere on the row.
    connect(&view3_, &QTreeWidget::itemPressed, this,
            [this](QTreeWidgetItem* item) { pressedState_ = item->checkState(0); });
    connect(&view3_, &QTreeWidget::itemClicked, this, &ResultsController::view3_ItemClick);
}

ResultsController::~ResultsController()
{
    loop_.virus = nullptr;
}

bool ResultsController::request(platform::SessionRequest request)
{
    // Without a session the request returns false.
    return state_.session && state_.session->request(request);
}

void ResultsController::view3_ItemClick(QTreeWidgetItem* item)
{
    if (item->checkState(0) != pressedState_)
        return;
    const auto row = static_cast<std::size_t>(view3_.indexOfTopLevelItem(item));
    // The row is checked against both lists, because List7 gives the details key and view3 the
    // file name; a row beyond either list opens nothing.
    if (row >= loop_.List7.size())
        return;
    // The name as the scan found it: the row shows it with its real case.
    if (row >= loop_.view3.size())
        return;
    const std::string address = engine::detailsurl(loop_.view3[row].fileName, loop_.List7[row]);
    QDesktopServices::openUrl(QUrl(controls::toQString(address)));
}
