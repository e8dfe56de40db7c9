#pragma once
// The scans of the main window: the engine's scan loop, sources and modes,
// shown on the scan page (Frame1), the results page (Frame2) and the folder
// page (Frame13), with the clock tmrTime, the animation Timer5 and the
// hidden field txtstart through which a folder arrives from outside.

#include "scanner/engine/scan_modes.h"
#include "scanner/engine/vendor_lookup.h"

#include <QHash>
#include <QLabel>
#include <QObject>

#include <array>
#include <memory>
#include <optional>

class MainWindow;
class ResultsController;
class QLineEdit;
class QTimer;
namespace startup {
struct ScannerState;
}

class ScanController : public QObject, public engine::ScanView, public engine::ModeView {
    Q_OBJECT

public:
    ScanController(MainWindow& window, startup::ScannerState& state);
    ~ScanController() override;

    engine::ScanLoop& loop() { return *loop_; }
    engine::ScanModes& modes() { return *modes_; }
    // Names each area row's count and status picture for screen readers:
    // its caption with the count ("Custom Scan threats: 1") or the status
    // ("Custom Scan: clean"), in the current language.
    void nameAreaControls();
    // The hidden field a folder from outside is written into.
    QLineEdit* txtstart() const { return txtstart_; }

    // ScanView
    void setLabel(std::string_view control, std::string_view text) override;
    void setProgressMaximum(int maximum) override;
    void setProgress(int value) override;
    void addResultRow(const engine::ResultRow& row) override;
    void setAreaThreats(engine::ScanArea area, int count) override;
    void pump() override;
    void showMessage(std::string_view title, std::string_view text) override;

    // ModeView
    void setStatusLine(std::string_view text) override;
    void showAreaRows(engine::ScanMode mode) override;
    void setAreaStatus(engine::ScanArea area, bool threats) override;
    void showAnimationFrame(engine::ScanArea area, int frame) override;
    void setAnimationRunning(bool running) override;
    void setClockRunning(bool running) override;
    void showElapsedTime(std::string_view text) override;
    void setNavigationEnabled(bool enabled) override;
    void setPauseEnabled(bool enabled) override;
    void showPaused(bool paused) override;
    void setDeleteEnabled(bool enabled) override;
    void setNowCheckingVisible(bool visible) override;
    void clearResultRows() override;
    void showPage(engine::ScanPage page) override;
    void showFolderToScan(std::string_view folder) override;
    void showMainWindow() override;
    void refreshInformation() override;

protected:
    // A click on a caption of the area rows opens the results.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A control of the window by name, looked up once: the scans ask for
    // the same few controls for every file.
    QWidget* widget(const QString& name) const;
    template <class T>
    T* control(const QString& name) const
    {
        return qobject_cast<T*>(widget(name));
    }
    QLabel* label(const QString& name) const { return control<QLabel>(name); }
    static void moveMarker(QWidget* bar, QWidget* marker, bool highEnd);
    void txtstart_Change();
    // Where the focus on the scan page goes when the scan ends.
    void focusAfterScan();

    MainWindow& window_;
    std::unique_ptr<engine::VendorLookup> lookup_;
    std::unique_ptr<engine::ScanLoop> loop_;
    std::unique_ptr<engine::ProcessScan> processes_;
    std::unique_ptr<engine::FolderScans> folders_;
    std::unique_ptr<engine::RegistryScans> registry_;
    std::unique_ptr<engine::ScanModes> modes_;
    std::unique_ptr<ResultsController> results_;
    QTimer* tmrTime_ = nullptr;
    QTimer* Timer5_ = nullptr;
    QLineEdit* txtstart_ = nullptr;
    mutable QHash<QString, QWidget*> controls_;
    // Per area row: no status shown yet, clean, or threats found.
    std::array<std::optional<bool>, 4> areaThreats_;
};
