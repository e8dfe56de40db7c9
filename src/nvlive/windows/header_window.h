#pragma once
// The header window: the response headers of the current HTTP transfer,
// or the dialogue of the FTP client, in one text box. Modeless.

#include <QWidget>

#include <memory>
#include <string>

namespace Ui {
class HeaderWindow;
}

namespace nvlive {

class HeaderWindow : public QWidget {
    Q_OBJECT

public:
    explicit HeaderWindow(QWidget* parent = nullptr);
    ~HeaderWindow() override;

    void setText(const std::string& text);
    void appendText(const std::string& text);
    std::string text() const;

private:
    std::unique_ptr<Ui::HeaderWindow> ui_;
};

}  // namespace nvlive
