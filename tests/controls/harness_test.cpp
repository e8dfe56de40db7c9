// The window test harness itself: controls found by their names, a click,
// a timer fired on demand, and a message box answered before it opens.

#include "controls/message_box.h"
#include "support/window_test_main.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// A window shaped like the product's: named controls, a timer, a question.
class SampleWindow : public QWidget {
public:
    // The object names let tests reach the controls through findChild, as they would in a product
    // window.
    SampleWindow()
    {
        auto* layout = new QVBoxLayout(this);
        auto* button = new QPushButton("Ask", this);
        button->setObjectName("Command1");
        label_->setObjectName("Label1");
        layout->addWidget(button);
        layout->addWidget(label_);
        timer_->setObjectName("Timer1");
        // The interval is a minute and the timer is never started, so "tick" appears only when a
        // test emits timeout itself.
        timer_->setInterval(60'000);
        connect(button, &QPushButton::clicked, this, &SampleWindow::Command1_Click);
        connect(timer_, &QTimer::timeout, this, [this] { label_->setText("tick"); });
    }

private:
    // No is the default button, so any answer other than Yes leaves the label at "no".
    void Command1_Click()
    {
        auto answer = controls::showMessageBox(
            this, {QMessageBox::Question, "Sample", "Go on?", QMessageBox::Yes | QMessageBox::No, QMessageBox::No});
        label_->setText(answer == QMessageBox::Yes ? "yes" : "no");
    }

    // Member initialisers run before the constructor body, so both objects exist when it names
    // them; as children of the window they are deleted with it.
    QLabel* label_ = new QLabel(this);
    QTimer* timer_ = new QTimer(this);
};

}  // namespace

class HarnessTest : public QObject {
    Q_OBJECT

private slots:
    // Checks the environment the run depends on: the offscreen platform, a registry value
    // containing "norvane-test", and a non-empty session dry-run variable.
    void environmentIsPrivate()
    {
        QCOMPARE(qgetenv("QT_QPA_PLATFORM"), QByteArray("offscreen"));
        QVERIFY(qgetenv("NORVANE_REGISTRY").contains("norvane-test"));
        QVERIFY(!qgetenv("NORVANE_SESSION_DRY_RUN").isEmpty());
    }

    void clickTakesTheQueuedAnswer()
    {
        SampleWindow window;
        window.show();
        auto* button = window.findChild<QPushButton*>("Command1");
        auto* label = window.findChild<QLabel*>("Label1");
        QVERIFY(button && label);

        // The single queued answer is used by the first box; the second click finds none and gets
        // the default button, and takeShown returns both boxes in the order they were shown.
        controls::MessageBoxHook::queueAnswer(QMessageBox::Yes);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(label->text(), QString("yes"));
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(label->text(), QString("no"));  // unanswered: the default button

        auto shown = controls::MessageBoxHook::takeShown();
        QCOMPARE(shown.size(), std::size_t{2});
        QCOMPARE(shown[0].text, QString("Go on?"));
    }

    void timerFiresOnDemand()
    {
        SampleWindow window;
        auto* timer = window.findChild<QTimer*>("Timer1");
        QVERIFY(timer);
        // Invoking the signal by name emits timeout on this thread, so the connected lambda runs
        // before the call returns.
        QVERIFY(QMetaObject::invokeMethod(timer, "timeout"));
        QCOMPARE(window.findChild<QLabel*>("Label1")->text(), QString("tick"));
    }
};

NORVANE_WINDOW_TEST_MAIN(HarnessTest)
#include "harness_test.moc"
