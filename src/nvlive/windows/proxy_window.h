#pragma once
// The LiveUpdate options window: the proxy server and whether FTP goes
// through it. The main window disables itself while this one is open;
// closing it by any means enables the main window again.

#include <QWidget>

#include <memory>

namespace Ui {
class ProxyWindow;
}

namespace nvlive {

class ProxyWindow : public QWidget {
    Q_OBJECT

public:
    // mainWindow: enabled again when this window closes (may be null).
    explicit ProxyWindow(QWidget* mainWindow = nullptr);
    ~ProxyWindow() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void chkProxy_Click();
    void cmdSave_Click();
    void cmdCancel_Click();
    void updateEnabledStates();

    std::unique_ptr<Ui::ProxyWindow> ui_;
    QWidget* mainWindow_;
};

}  // namespace nvlive
