#include "scanner/startup/startup_sequence.h"

#include "platform/files.h"
#include "platform/text.h"
#include "scanner/datafiles/list_loader.h"
#include "scanner/shell/language.h"
#include "scanner/shell/settings.h"
#include "scanner/shell/settings_store.h"
#include "scanner/startup/program_version.h"

#include <chrono>
#include <ctime>
#include <future>

namespace startup {

namespace {

constexpr std::string_view kRunFromProgramFiles = "Please try running Norvane Anti Malware From Program Files";
// How often the splash's events run while the lists are still loading.
constexpr auto kLoadingPumpInterval = std::chrono::milliseconds(50);

int currentYear()
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_year + 1900;
}

// The message of a start without usable lists, always in English.
void showListsUnusable(SplashView& view)
{
    std::string prompt = shell::languageText(shell::kDefaultLanguageFile, shell::kFatalPromptSection, "001");
    std::string title = shell::languageText(shell::kDefaultLanguageFile, shell::kFatalTitleSection, "001");
    view.showFatalMessage(title, prompt + '\r' + std::string(kRunFromProgramFiles));
}

}  // namespace

void StartupCallouts::removeLeftovers()
{
    (void)platform::DeleteFileA(platform::applicationFolder() + "\\files.sig");
    (void)shell::fDeleteValue("HKLM", "software\\microsoft\\windows\\currentversion\\RunServicesOnce\\", "norvaneserv");
}

StartResult runSplash(SplashView& view, StartupCallouts& callouts, ScannerState& state, bool silent)
{
    std::string language = shell::readSetting(shell::Setting::Language);
    if (language.empty())
        language = shell::kDefaultLanguageFile;
    view.setTexts(shell::languageText(language, shell::kWindowTextsSection, "001"),
                  shell::languageText(language, shell::kWindowTextsSection, "011") + programVersion());
    callouts.repairSystem();
    view.setCopyrightEndYear(currentYear());
    if (!silent)
        view.showSplash();

    // The lists are deciphered in memory (or taken from the cache when their
    // files are unchanged); the files stay as they are. A list that cannot be
    // deciphered counts as empty. They load on a worker while this thread
    // builds the main window's widgets, so a daily start costs the longer of
    // the two, not their sum; the splash is painted first.
    auto loading = std::async(std::launch::async, [&state] {
        return datafiles::loadLists(platform::applicationFolder(), state.lists, {}, state.listCache.get());
    });
    view.pump();
    view.buildMainWindow();
    while (loading.wait_for(kLoadingPumpInterval) != std::future_status::ready)
        view.pump();
    std::optional<datafiles::ListLoadFailure> failure = loading.get();
    if (failure) {
        showListsUnusable(view);
        return StartResult::ListsUnusable;
    }

    view.loadMainWindow();
    view.showMainWindow(shell::readSettingTicked(shell::Setting::StartWithWindows));
    view.closeSplash();
    return StartResult::Running;
}

void runMainWindowLoad(MainWindowLoadView& view, StartupCallouts& callouts, ScannerState& state)
{
    callouts.removeLeftovers();
    callouts.hookDeviceChanges();
    state.protectionOn = true;
    state.scheduledRun = 0;
    view.loadTexts();
    callouts.loadSchedule();
    callouts.recordDrives();
    state.updateNoticed = false;
    view.showMainPage();
    view.placeWindow();
    state.isOnline = true;
    view.updateInformation();
    callouts.runProcessWatch();
    // Without its safe list the scanner takes the files marked safe for
    // threats again: the user is told why.
    if (state.lists.safeRefused)
        view.showWarning(state.lists.safeRefused->text() + " Files marked as safe are not known as safe in this run.");
}

bool isSilentStart(const std::string& commandLine)
{
    return platform::lowerCase(platform::trimSpaces(commandLine)) == "s";
}

}  // namespace startup
