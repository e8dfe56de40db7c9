// bench_scan_ui: a Smart scan and a Custom scan in the real main window
// (offscreen), over a corpus that holds a 2 GB file, while a 10 ms timer
// records the gaps between turns of the event loop.
//
//   max_event_gap_ms G (target < 100)
//
// The corpus lives in a temporary folder that is drive C: (its Windows
// folder and a data folder); the registry store is a temporary one; no
// vendor server answers, so both scans run offline.

#include "controls/message_box.h"
#include "scanner/startup/scanner_state.h"
#include "scanner/windows/main_window/folder_page.h"
#include "scanner/windows/main_window/main_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

namespace fs = std::filesystem;

namespace {

constexpr std::uintmax_t kBigFile = 2ull << 30;

void write(const fs::path& file, const std::string& content)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
}

// A 2 GB file of real (not sparse) content, made once and kept in the
// temporary folder's parent between runs of the benchmark.
void bigFile(const fs::path& file)
{
    fs::create_directories(file.parent_path());
    std::error_code ec;
    if (fs::file_size(file, ec) == kBigFile)
        return;
    std::ofstream out(file, std::ios::binary);
    std::string block(1 << 20, '\0');
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>(i * 7919 % 251);
    for (std::uintmax_t written = 0; written < kBigFile; written += block.size())
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
}

}  // namespace

int main(int argc, char** argv)
{
    const fs::path root = fs::temp_directory_path() / "norvane-bench-scan-ui";
    fs::create_directories(root);
    for (int i = 0; i < 300; ++i) {
        write(root / "Windows" / ("system" + std::to_string(i / 50)) / ("lib" + std::to_string(i) + ".dll"),
              "library " + std::to_string(i));
        write(root / "Data" / ("dir" + std::to_string(i / 50)) / ("tool" + std::to_string(i) + ".exe"),
              "tool " + std::to_string(i));
    }
    bigFile(root / "Windows" / "big.dll");
    std::error_code linked;  // already linked by an earlier run
    fs::create_hard_link(root / "Windows" / "big.dll", root / "Data" / "big.exe", linked);

    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("NORVANE_DRIVES", ("C:=" + root.string() + ";Z:=/").c_str(), 1);
    ::setenv("NORVANE_WINDIR", "C:\\Windows", 1);
    ::setenv("NORVANE_REGISTRY", (root / "registry.sqlite").c_str(), 1);
    ::setenv("NORVANE_VENDOR_HOST", "127.0.0.1:1", 1);
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);

    QApplication app(argc, argv);
    controls::MessageBoxHook::enableForTests();
    startup::ScannerState state;
    MainWindow window(state);
    window.show();

    QElapsedTimer clock;
    qint64 last = 0, maxGap = 0;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        maxGap = std::max(maxGap, now - last);
        last = now;
    });

    QTimer::singleShot(0, [&] {
        clock.start();
        ticker.start();
        window.findChild<QAbstractButton*>("FreeLink5")->click();
        window.findChild<QAbstractButton*>("FreeLink6")->click();
        emit window.folderPage()->startScanning("C:\\Data");
        ticker.stop();
        std::cout << "scans_seconds " << clock.elapsed() / 1000.0 << "\n";
        std::cout << "max_event_gap_ms " << maxGap << "\n";
        QApplication::quit();
    });
    return QApplication::exec();
}
