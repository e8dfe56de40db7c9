// Fitting captions into their controls: one line at full size when it fits,
// a second line where the box is tall enough, then half a point smaller at a
// time down to 8 pt, and an ellipsis only when nothing else helps. Boxes are
// sized from the font's own measurements, so the cases hold for any font.

#include "controls/caption_fit.h"
#include "controls/text_fit.h"
#include "support/window_test_main.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

using controls::fitCaption;
using controls::fitColumnTitles;
using controls::FittedText;
using controls::fitText;
using controls::Wrap;

namespace {

// Two words, so the caption can wrap onto two lines.
const QString kCaption = "Scansione intelligente";

// Keeps the application font's family and changes only its size, so the cases hold for whatever
// font the platform gives.
QFont pointFont(qreal points)
{
    QFont font = QApplication::font();
    font.setPointSizeF(points);
    return font;
}

// Measured in a very large rectangle so that nothing is clipped: the width the caption needs on
// one line.
int lineWidth(const QFont& font, const QString& text)
{
    return QFontMetrics(font).boundingRect(QRect(0, 0, 10000, 1000), Qt::TextSingleLine, text).width();
}

// The height that many lines of text take, as the fitting measures it.
int linesHeight(const QFont& font, int lines)
{
    // "Xg" spans both the ascender and the descender; for 2 lines the text measured is "Xg\nXg".
    QString text = QStringList(lines, "Xg").join('\n');
    return QFontMetrics(font).boundingRect(QRect(0, 0, 10000, 1000), 0, text).height();
}

// True when the text, measured with the result's own font, flags and box, fits inside that box.
bool drawnWhole(const FittedText& fitted)
{
    QRect needed = QFontMetrics(fitted.font).boundingRect(fitted.box, fitted.flags, fitted.text);
    return needed.width() <= fitted.box.width() && needed.height() <= fitted.box.height();
}

}  // namespace

class TextFitTest : public QObject {
    Q_OBJECT

private slots:
    void fitText_data()
    {
        QTest::addColumn<qreal>("points");
        QTest::addColumn<qreal>("widthShare");  // of the one-line width at the starting size
        QTest::addColumn<int>("lines");         // the box's height in lines at the starting size
        QTest::addColumn<bool>("mayWrap");
        QTest::addColumn<bool>("wrapped");
        QTest::addColumn<qreal>("drawnPoints");  // 0: smaller than points, not below 8
        QTest::addColumn<bool>("elided");

        // Worked rows: at 0.9 of the width and one line high, the caption can neither wrap nor
        // fit, so it shrinks to roughly 9 pt; at 12 pt and 0.3 of the width it would need about
        // 3.6 pt, below the 8 pt floor, so it is drawn at 8 pt with an ellipsis; a 7 pt font
        // starts under the floor and is only elided.
        QTest::newRow("fits on one line") << 10.0 << 1.0 << 1 << true << false << 10.0 << false;
        QTest::newRow("wraps where two lines fit") << 10.0 << 0.9 << 2 << true << true << 10.0 << false;
        QTest::newRow("shrinks where one line fits") << 10.0 << 0.9 << 1 << true << false << 0.0 << false;
        QTest::newRow("a button shrinks instead of wrapping") << 10.0 << 0.9 << 3 << false << false << 0.0 << false;
        QTest::newRow("elides only below the floor") << 12.0 << 0.3 << 1 << true << false << 8.0 << true;
        QTest::newRow("a font under the floor keeps its size") << 7.0 << 0.9 << 1 << true << false << 7.0 << true;
    }

    void fitText()
    {
        QFETCH(qreal, points);
        QFETCH(qreal, widthShare);
        QFETCH(int, lines);
        QFETCH(bool, mayWrap);
        QFETCH(bool, wrapped);
        QFETCH(qreal, drawnPoints);
        QFETCH(bool, elided);
        QFont font = pointFont(points);
        // The box is offset from the origin so the check below proves the returned box is the one
        // given, not a moved copy.
        QRect box(5, 7, int(lineWidth(font, kCaption) * widthShare), linesHeight(font, lines));

        FittedText fitted = controls::fitText(font, kCaption, box, mayWrap ? Wrap::WhereRoom : Wrap::Never);

        QCOMPARE(fitted.box, box);
        // Compared for equality, so an unwrapped result must carry flags other than exactly
        // TextWordWrap.
        QCOMPARE(fitted.flags == Qt::TextWordWrap, wrapped);
        if (drawnPoints > 0) {
            QCOMPARE(fitted.font.pointSizeF(), drawnPoints);
        } else {
            QVERIFY(fitted.font.pointSizeF() < points);
            QVERIFY(fitted.font.pointSizeF() >= controls::kSmallestCaptionPoints);
        }
        // Elision is detected by any change of text; an unchanged text must instead fit whole.
        QCOMPARE(fitted.text != kCaption, elided);
        QVERIFY(elided ? fitted.text.endsWith(QChar(0x2026)) : drawnWhole(fitted));
        QCOMPARE(fitted.font.family(), font.family());
    }

    void labelShrinksAndGetsItsFontBackForAShorterText()
    {
        QWidget window;
        QLabel label(&window);
        QFont design = pointFont(10);
        design.setBold(true);
        label.setFont(design);
        // Four pixels narrower than one line, and one line high, so neither the full size nor
        // wrapping fits.
        label.setGeometry(0, 0, lineWidth(design, kCaption) - 4, linesHeight(design, 1));
        label.setText(kCaption);
        fitCaption(&label);
        QVERIFY(label.font().pointSizeF() < 10);
        QVERIFY(label.font().bold());
        QVERIFY(!label.wordWrap());
        QVERIFY(lineWidth(label.font(), kCaption) <= label.contentsRect().width());

        label.setText("Scan");
        fitCaption(&label);
        // The whole design font, bold included, must come back, so fitCaption keeps the font it
        // first saw rather than shrinking from the last one.
        QCOMPARE(label.font(), design);
    }

    void labelWrapsWhereTwoLinesFitAndStopsForAShorterText()
    {
        QWidget window;
        QLabel label(&window);
        label.setFont(pointFont(10));
        // Two lines high: wrapping at full size comes before shrinking.
        label.setGeometry(0, 0, lineWidth(label.font(), kCaption) - 4, linesHeight(label.font(), 2));
        label.setText(kCaption);
        fitCaption(&label);
        QVERIFY(label.wordWrap());
        QCOMPARE(label.font().pointSizeF(), 10.0);

        label.setText("Scan");
        fitCaption(&label);
        QVERIFY(!label.wordWrap());
    }

    void checkBoxShrinksItsFont()
    {
        QWidget window;
        QCheckBox box(kCaption, &window);
        box.setFont(pointFont(10));
        // As wide as the caption alone, so the check mark beside it leaves too little room at 10
        // pt; the box is three lines high, yet the font must still shrink.
        box.setGeometry(0, 0, lineWidth(box.font(), kCaption), linesHeight(box.font(), 3));
        fitCaption(&box);
        QVERIFY(box.font().pointSizeF() < 10);
        QVERIFY(box.font().pointSizeF() >= controls::kSmallestCaptionPoints);
    }

    void columnTitles_data()
    {
        // A width of 0 in a row asks for a width computed just too narrow for the titles.
        QTest::addColumn<int>("listWidth");
        QTest::addColumn<bool>("smaller");  // the titles' font shrank
        QTest::addColumn<bool>("scrolls");  // the last column no longer stretches
        QTest::newRow("room for every title") << 900 << false << false;
        QTest::newRow("titles shrink to fit") << 0 << true << false;
        QTest::newRow("past the floor the list scrolls") << 120 << true << true;
    }

    void columnTitles()
    {
        QFETCH(int, listWidth);
        QFETCH(bool, smaller);
        QFETCH(bool, scrolls);
        QWidget window;
        QTreeWidget list(&window);
        list.header()->setFont(pointFont(10));
        const QStringList titles{"Nome del file pericoloso", "Data di quarantena", "Percorso del file pericoloso"};
        list.setHeaderLabels(titles);
        if (listWidth == 0) {
            // Just too narrow for the titles at their own size.
            int needed = list.style()->pixelMetric(QStyle::PM_ScrollBarExtent) + list.frameWidth() * 2;
            // Scroll bar, both frame edges, and for each column the larger of its size hint and
            // the default section size; the list then gets 10 px less.
            for (int column = 0; column < titles.size(); ++column)
                needed += qMax(list.header()->sectionSizeHint(column), list.header()->defaultSectionSize());
            listWidth = needed - 10;
        }
        list.setGeometry(0, 0, listWidth, 200);
        fitColumnTitles(list.header());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        qreal points = list.header()->font().pointSizeF();
        QCOMPARE(points < 10, smaller);
        QVERIFY(points >= controls::kSmallestCaptionPoints);
        // When even the floor size is too wide, the last column stops stretching and the list
        // scrolls instead.
        QCOMPARE(list.header()->stretchLastSection(), !scrolls);
        // Every column keeps at least its size hint, so no title is cut, whichever case applies.
        for (int column = 0; column < titles.size(); ++column)
            QVERIFY2(list.header()->sectionSize(column) >= list.header()->sectionSizeHint(column),
                     qPrintable(titles[column]));
    }

    // The label sits in a nested layout; even at 10 by 10 its font and wrapping stay untouched.
    void controlsALayoutPlacesAreLeftToIt()
    {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* inner = new QVBoxLayout;
        layout->addLayout(inner);
        auto* label = new QLabel(kCaption, &window);
        inner->addWidget(label);
        label->resize(10, 10);
        QFont before = label->font();
        fitCaption(label);
        QCOMPARE(label->font(), before);
        QVERIFY(!label->wordWrap());
    }
};

NORVANE_WINDOW_TEST_MAIN(TextFitTest)
#include "text_fit_test.moc"
