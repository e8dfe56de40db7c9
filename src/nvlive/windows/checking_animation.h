#pragma once
// The animation of the checking page: a globe with an arrow circling it,
// drawn while the list of updates is fetched. Drawn, not loaded: it needs
// no file beside the program.

#include <QWidget>

class QTimer;

namespace nvlive {

class CheckingAnimation : public QWidget {
    Q_OBJECT

public:
    explicit CheckingAnimation(QWidget* parent = nullptr);

    void play();
    void stop();
    bool isPlaying() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer* frames_;
    int frame_ = 0;
};

}  // namespace nvlive
