#pragma once
// Frame13, a page of the main window: the folder page of the custom scan:
// a drive list and the folder tree of the chosen drive, over the drive
// table, the folder chosen, and the buttons that start or cancel the scan.

#include <QFrame>

#include <memory>

class QFileSystemModel;
namespace Ui {
class FolderPage;
}

namespace page {

class FolderPage : public QFrame {
    Q_OBJECT

public:
    explicit FolderPage(QWidget* parent = nullptr);
    ~FolderPage() override;

    // The folder chosen, as a Windows path; empty until one is chosen.

signals:
    // "Start Scanning" with the folder chosen.
    void startScanning(const QString& folder);
    // "Cancel": back to the main page.
    void cancelled();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Drive1_Change();
    void Dir1_Change();

    std::unique_ptr<Ui::FolderPage> ui_;
    QFileSystemModel* model_ = nullptr;
    QString folder_;
};

}  // namespace page
