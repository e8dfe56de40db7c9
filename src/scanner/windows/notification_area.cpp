/*
 * While a FakeForTests lives, available() returns the fake's stored answer; otherwise it asks Qt
 * whether the system tray exists.
 */
#include "scanner/windows/notification_area.h"

#include <QSystemTrayIcon>

#include <optional>

namespace {

std::optional<bool> fakeAnswer;

}  // namespace

bool NotificationArea::available()
{
    return fakeAnswer ? *fakeAnswer : QSystemTrayIcon::isSystemTrayAvailable();
}

NotificationArea::FakeForTests::FakeForTests(bool available)
{
    fakeAnswer = available;
}

NotificationArea::FakeForTests::~FakeForTests()
{
    fakeAnswer.reset();
}
