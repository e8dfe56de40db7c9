#pragma once
// Whether the desktop has a notification area for the scanner's icon. The
// main window hides into it when there is one and minimises the ordinary
// way when there is none; tests put in an answer of their own, so that
// both ways are tested on any platform.

class NotificationArea {
public:
    // The desktop's answer, or the fake's while one lives.
    static bool available();

    // While it lives, available() answers as it was told.
    class FakeForTests {
    public:
        explicit FakeForTests(bool available);
        ~FakeForTests();
        FakeForTests(const FakeForTests&) = delete;
        FakeForTests& operator=(const FakeForTests&) = delete;
    };
};
