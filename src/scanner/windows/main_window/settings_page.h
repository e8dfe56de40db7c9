#pragma once
// Frame7, the settings page: language, start with the session, what to do
// with a threat, update and context-menu options, and the update button.

#include <QFrame>

#include <memory>

namespace Ui {
class SettingsPage;
}

namespace page {

class SettingsPage : public QFrame {
    Q_OBJECT

public:
    explicit SettingsPage(QWidget* parent = nullptr);
    ~SettingsPage() override;

    // Fills the language list and sets every control from the store; a
    // control whose state changes runs its handler, as a click would.
    void loadFromStore();

signals:
    // "language" changed: the window's texts are to be loaded again.
    void languageChanged();

private:
    void Combo1_Click(int index);
    void Check2_Click(bool checked);
    void Option1_Click(int index);
    void Check3_Click(bool checked);
    void Check4_Click(bool checked);

    std::unique_ptr<Ui::SettingsPage> ui_;
};

}  // namespace page
