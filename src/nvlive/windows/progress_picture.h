#pragma once
// The drawn progress bar of the download page (picDownloadProgress): the
// percentage centred as text, and a box from the left edge to the
// percentage drawn over it in not-xor mode, so the text shows inverted
// where the box covers it.

#include <QWidget>

namespace nvlive {

class ProgressPicture : public QWidget {
    Q_OBJECT

public:
    explicit ProgressPicture(QWidget* parent = nullptr);

    void draw(int percent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int percent_ = 0;
};

}  // namespace nvlive
