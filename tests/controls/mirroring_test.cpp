// Forms for right-to-left languages: fixed places mirrored all the way
// down and back, layouts and Qt's own parts left alone, places given for a
// left-to-right form, and a link drawing its picture on the leading side.

#include "controls/free_link.h"
#include "controls/mirroring.h"
#include "support/window_test_main.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTreeWidget>

namespace {

// Makes a named widget at a fixed place, the kind of control mirrorForm is expected to move.
QWidget* child(QWidget* parent, const char* name, const QRect& place)
{
    auto* widget = new QWidget(parent);
    widget->setObjectName(name);
    widget->setGeometry(place);
    return widget;
}

// A single-colour picture, so one sampled pixel shows where it was drawn.
QIcon solidIcon(const QColor& colour)
{
    QPixmap picture(16, 16);
    picture.fill(colour);
    return QIcon(picture);
}

}  // namespace

class MirroringTest : public QObject {
    Q_OBJECT

private slots:
    void formPlacesAreMirroredAllTheWayDownAndBack()
    {
        // Every expected place comes from x' = parent width - x - width.
        QWidget form;
        form.resize(400, 300);
        // The page is centred in the 400-wide form (400 - 100 - 200 = 100), so a first mirror
        // leaves it where it is.
        QWidget* page = child(&form, "Frame1", QRect(100, 50, 200, 100));
        // Inside the 200-wide page: 200 - 10 - 30 = 160.
        QWidget* inner = child(page, "Label1", QRect(10, 5, 30, 20));
        // The list is named, but 200 - 50 - 100 = 50 maps it onto itself; its viewport, a part Qt
        // places, must not move.
        auto* list = new QTreeWidget(page);
        list->setObjectName("view1");
        list->setGeometry(50, 10, 100, 80);
        // An unnamed widget is left in place; mirrored it would have gone to x = 390.
        QWidget* unnamed = new QWidget(&form);
        unnamed->setGeometry(0, 0, 10, 10);
        // Places a layout gives are the layout's to mirror.
        QWidget* laidOut = child(&form, "Frame2", QRect(0, 200, 400, 100));
        auto* layout = new QHBoxLayout(laidOut);
        QWidget* inLayout = child(laidOut, "Label2", QRect(3, 3, 40, 20));
        layout->addWidget(inLayout);
        const QRect layoutPlace = inLayout->geometry();
        const QRect viewportPlace = list->viewport()->geometry();

        controls::mirrorForm(&form);
        QCOMPARE(page->geometry(), QRect(100, 50, 200, 100));
        QCOMPARE(inner->geometry(), QRect(160, 5, 30, 20));
        QCOMPARE(list->geometry(), QRect(50, 10, 100, 80));
        QCOMPARE(list->viewport()->geometry(), viewportPlace);
        QCOMPARE(unnamed->geometry(), QRect(0, 0, 10, 10));
        QCOMPARE(inLayout->geometry(), layoutPlace);

        page->setGeometry(20, 50, 200, 100);  // not centred: it moves too
        // The page goes to 400 - 20 - 200 = 180, and the label flips back from 160 to 10 (200 -
        // 160 - 30), so each call toggles the mirroring.
        controls::mirrorForm(&form);
        QCOMPARE(page->geometry(), QRect(180, 50, 200, 100));
        QCOMPARE(inner->geometry(), QRect(10, 5, 30, 20));
        controls::mirrorForm(&form);
        QCOMPARE(page->geometry(), QRect(20, 50, 200, 100));
    }

    void aPlaceForALeftToRightFormIsMirroredInARightToLeftOne()
    {
        QWidget form;
        form.resize(400, 300);
        QWidget* panel = child(&form, "Picture1", QRect(0, 0, 100, 50));
        // In a left-to-right form the point is used as given; in a right-to-left one x becomes 400
        // - 30 - 100 = 270.
        controls::moveInForm(panel, {30, 20});
        QCOMPARE(panel->pos(), QPoint(30, 20));
        form.setLayoutDirection(Qt::RightToLeft);
        controls::moveInForm(panel, {30, 20});
        QCOMPARE(panel->pos(), QPoint(270, 20));
    }

    void aLinkDrawsItsPictureOnTheLeadingSide_data()
    {
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::addColumn<bool>("pictureOnTheRight");
        QTest::newRow("left to right") << Qt::LeftToRight << false;
        QTest::newRow("right to left") << Qt::RightToLeft << true;
    }
    // In a 200 by 30 link, pixel (8, 15) lies in a 16-pixel picture at the left edge and (191, 15)
    // near the right edge; exactly one of them must be red.
    void aLinkDrawsItsPictureOnTheLeadingSide()
    {
        QFETCH(Qt::LayoutDirection, direction);
        QFETCH(bool, pictureOnTheRight);
        controls::FreeLink link;
        link.setText("About");
        link.setIcon(solidIcon(Qt::red));
        link.setIconSize({16, 16});
        link.resize(200, 30);
        link.setLayoutDirection(direction);
        const QImage drawn = link.grab().toImage();
        const QColor left = drawn.pixelColor(8, 15);
        const QColor right = drawn.pixelColor(191, 15);
        QCOMPARE(right == QColor(Qt::red), pictureOnTheRight);
        QCOMPARE(left == QColor(Qt::red), !pictureOnTheRight);
    }
};

NORVANE_WINDOW_TEST_MAIN(MirroringTest)
#include "mirroring_test.moc"
