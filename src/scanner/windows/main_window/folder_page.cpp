#include "scanner/windows/main_window/folder_page.h"

#include "platform/files.h"
#include "ui_folder_page.h"

#include <QDir>
#include <QFileSystemModel>
#include <QShortcut>

namespace page {

FolderPage::FolderPage(QWidget* parent) : QFrame(parent), ui_(std::make_unique<Ui::FolderPage>())
{
    ui_->setupUi(this);
    model_ = new QFileSystemModel(this);
    model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    ui_->Dir1->setModel(model_);
    for (int column = 1; column < model_->columnCount(); ++column)
        ui_->Dir1->hideColumn(column);
    ui_->Dir1->setHeaderHidden(true);

    connect(ui_->Drive1, &QComboBox::currentIndexChanged, this, &FolderPage::Drive1_Change);
    connect(ui_->Dir1->selectionModel(), &QItemSelectionModel::currentChanged, this, &FolderPage::Dir1_Change);
    connect(ui_->chameleonButton7, &QAbstractButton::clicked, this, [this] { emit startScanning(folder_); });
    connect(ui_->chameleonButton8, &QAbstractButton::clicked, this, &FolderPage::cancelled);
    // Escape leaves the page as Cancel does, wherever the focus is in the
    // window; the shortcut is live only while the page shows.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, ui_->chameleonButton8, &QAbstractButton::animateClick);
}

FolderPage::~FolderPage() = default;

void FolderPage::showEvent(QShowEvent* event)
{
    // The drive table may have changed (a stick attached) since last time.
    const QString current = ui_->Drive1->currentText();
    QSignalBlocker blocker(ui_->Drive1);
    ui_->Drive1->clear();
    for (const auto& [letter, root] : platform::drives()->drives())
        ui_->Drive1->addItem(QString(QChar(letter)) + ":", QString::fromStdString(root.native()));
    const int index = ui_->Drive1->findText(current);
    ui_->Drive1->setCurrentIndex(index >= 0 ? index : 0);
    blocker.unblock();
    Drive1_Change();
    QFrame::showEvent(event);
}

void FolderPage::Drive1_Change()
{
    const QString root = ui_->Drive1->currentData().toString();
    ui_->Dir1->setRootIndex(model_->setRootPath(root));
}

void FolderPage::Dir1_Change()
{
    const QString root = ui_->Drive1->currentData().toString();
    const QString path = model_->filePath(ui_->Dir1->currentIndex());
    QString relative = QDir(root).relativeFilePath(path);
    if (relative == ".")
        relative.clear();
    folder_ = ui_->Drive1->currentText() + "\\" + relative.replace('/', '\\');
    ui_->Label202->setText(folder_);
    ui_->chameleonButton7->setEnabled(true);
}

}  // namespace page
