#pragma once
// The main function of a window test program: a private registry store and
// private desktop folders for the whole run, the offscreen platform (or the
// one NORVANE_WINDOW_TEST_PLATFORM names), and
// message boxes that never open (they take queued answers or their default).
//
//   class Form8Test : public QObject { Q_OBJECT private slots: void ...(); };
//   NORVANE_WINDOW_TEST_MAIN(Form8Test)
//   #include "splash_window_test.moc"

#include "controls/message_box.h"
#include "support/scoped_environment.h"
#include "support/temp_folder.h"
#include "support/temp_registry.h"

#include <QApplication>
#include <QTest>

namespace testing_support {

// Everything a window might touch outside its test lives in one temporary
// folder while this lives.
class WindowTestEnvironment {
public:
    WindowTestEnvironment();

private:
    TempFolder home_;
    ScopedEnvironment platform_;
    ScopedEnvironment config_;
    ScopedEnvironment cache_;
    ScopedEnvironment data_;
    ScopedEnvironment runtime_;
    ScopedEnvironment session_;
    TempRegistry registry_;
};

}  // namespace testing_support

#define NORVANE_WINDOW_TEST_MAIN(TestObject)                                                                           \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        testing_support::WindowTestEnvironment environment;                                                            \
        QApplication app(argc, argv);                                                                                  \
        controls::MessageBoxHook::enableForTests();                                                                    \
        TestObject test;                                                                                               \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
