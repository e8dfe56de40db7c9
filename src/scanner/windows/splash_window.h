#pragma once
// Form8, the splash window ("Please Wait"): borderless, not in the
// taskbar, showing the loading text, the version, the copyright years and a
// progress bar that Timer1 moves every 50 ms while the lists load.

#include <QWidget>

#include <memory>

class QTimer;

namespace Ui {
class SplashWindow;
}

class SplashWindow : public QWidget {
    Q_OBJECT

public:
    explicit SplashWindow(QWidget* parent = nullptr);
    ~SplashWindow() override;

    void setTexts(const QString& loading, const QString& version);
    // The end year of label3's year range.
    void setCopyrightEndYear(int year);
    // Centres the splash, takes no input, starts the progress and shows it.
    void showCentred();

private:
    void Timer1_Timer();

    std::unique_ptr<Ui::SplashWindow> ui_;
    QTimer* Timer1_;
};
