#pragma once
// What the main window does with the threats its scans find: the threat
// handler every detection goes through, and the results page's buttons
// (Command15 delete, Command22 quarantine, Command2 mark as safe, Check1
// select all) and row clicks (the file's details page).

#include "platform/session.h"
#include "scanner/response/quarantine.h"
#include "scanner/response/results_actions.h"
#include "scanner/response/threat_handler.h"
#include "scanner/windows/main_window/results_page_adapter.h"

#include <QObject>

#include <memory>
#include <string>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;
namespace engine {
class ScanLoop;
}
namespace page {
class ResultsPage;
}
namespace startup {
struct ScannerState;
}

class ResultsController : public QObject, private platform::SessionControl {
    Q_OBJECT

public:
    // registryRecords: where the registry scans of the last scan found
    // their files (the List10 records of both).
    ResultsController(page::ResultsPage& frame, startup::ScannerState& state, engine::ScanLoop& loop,
                      const std::vector<std::string>& registryRecords);
    ~ResultsController() override;

private:
    // The session of the scanner state, when the program has given it one.
    bool request(platform::SessionRequest request) override;
    void view3_ItemClick(QTreeWidgetItem* item);

    startup::ScannerState& state_;
    engine::ScanLoop& loop_;
    QTreeWidget& view3_;
    response::QuarantineStore store_;
    response::ThreatHandler handler_;
    std::unique_ptr<page::ResultsPageAdapter> page_;
    std::unique_ptr<response::ResultActions> actions_;
    // The tick state of the row under the mouse when it was pressed: a click
    // that changes it is a tick, not a request for the details page.
    Qt::CheckState pressedState_ = Qt::Unchecked;
};
