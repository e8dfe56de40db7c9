#pragma once
// frmMain, the LiveUpdate window: a small wizard of pages at one place
// (welcome, checking, the list of updates, download progress, closing),
// the File and Settings menus, the vendor link and the buttons that end
// the program. The update run decides everything; the window shows it.

#include "nvlive/update_run_view.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QAction;
class QMenu;
class QTreeWidgetItem;

namespace Ui {
class LiveUpdateWindow;
}

namespace nvlive {

class DownloadPage;
class ProxyWindow;
class UpdateRun;

class LiveUpdateWindow : public QWidget, private UpdateRunView {
    Q_OBJECT

public:
    // Runs the start-up steps: the inventory, the place on the screen, a
    // location from the clipboard.
    explicit LiveUpdateWindow(QWidget* parent = nullptr);
    ~LiveUpdateWindow() override;

    UpdateRun& run() { return *run_; }
    DownloadPage& downloadPage();

signals:
    // The program is to end (after the download connection was closed).
    void programEnded();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void Form_Load();
    void buildMenus();
    void chameleonButton4_Click();
    void mnuNewInstanceFile_Click();
    void View1_ItemCheck(QTreeWidgetItem* item, int column);
    void View1_ItemClick(QTreeWidgetItem* item);
    void Label9_Click();
    void settingsMenuOpened();
    void endNow();

    void showPage(UpdatePage page) override;
    void setAnimationRunning(bool running) override;
    void setCheckingStatus(const std::string& text) override;
    void showOffered(const std::vector<CatalogueItem>& items) override;
    void setDescription(const std::string& text) override;
    void showSelection(const std::vector<DownloadRow>& rows, const std::string& count,
                       const std::string& total) override;
    void setReceived(int row, const std::string& text) override;
    void setOverallProgress(int value, int maximum) override;
    void setClosingMessage(const std::string& text) override;
    void setTopmost(bool topmost) override;
    bool showMessage(const UpdateMessage& message) override;
    void pump() override;
    void endProgram() override;

    std::unique_ptr<Ui::LiveUpdateWindow> ui_;
    UpdateRun* run_ = nullptr;
    QMenu* mnuSettings_ = nullptr;
    QAction* mnuSettingsProxy_ = nullptr;
    QPointer<ProxyWindow> proxy_;
    QPoint dragOffset_;
    bool dragging_ = false;
    bool ended_ = false;
};

}  // namespace nvlive
