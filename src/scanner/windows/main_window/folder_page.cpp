#include "scanner/windows/main_window/folder_page.h"

#include "controls/text_conversion.h"
#include "platform/files.h"
#include "scanner/windows/shown_path.h"
#include "ui_folder_page.h"

#include <QDir>
#include <QFileSystemModel>
#include <QShortcut>

namespace page {

namespace {

// A drive entry keeps its letter and its folder apart from its text.
constexpr int kLetterRole = Qt::UserRole;
constexpr int kRootRole = Qt::UserRole + 1;

}  // namespace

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
    const QVariant current = ui_->Drive1->currentData(kLetterRole);
    QSignalBlocker blocker(ui_->Drive1);
    ui_->Drive1->clear();
    for (const auto& [letter, root] : platform::drives()->drives()) {
        // "C:  (/home/me/.wine/drive_c)": the letter the scan reports, and
        // the folder it stands for here.
        const QString drive = QString(QChar(letter)) + ":";
        const QString folder = controls::toQString(root.string());
        ui_->Drive1->addItem(drive + "  (" + folder + ")");
        ui_->Drive1->setItemData(ui_->Drive1->count() - 1, drive, kLetterRole);
        ui_->Drive1->setItemData(ui_->Drive1->count() - 1, folder, kRootRole);
    }
    const int index = ui_->Drive1->findData(current, kLetterRole);
    ui_->Drive1->setCurrentIndex(index >= 0 ? index : 0);
    blocker.unblock();
    Drive1_Change();
    QFrame::showEvent(event);
}

void FolderPage::Drive1_Change()
{
    const QString root = ui_->Drive1->currentData(kRootRole).toString();
    ui_->Dir1->setRootIndex(model_->setRootPath(root));
}

void FolderPage::Dir1_Change()
{
    const QString root = ui_->Drive1->currentData(kRootRole).toString();
    const QString path = model_->filePath(ui_->Dir1->currentIndex());
    QString relative = QDir(root).relativeFilePath(path);
    if (relative == ".")
        relative.clear();
    // The scan takes the Windows path; the user sees the folder itself.
    folder_ = ui_->Drive1->currentData(kLetterRole).toString() + "\\" + relative.replace('/', '\\');
    ui_->Label202->setText(shown::path(controls::toBytes(folder_)));
    ui_->chameleonButton7->setEnabled(true);
}

}  // namespace page
