/*
 * Runs the norvane-sig command-line tool as a child process through ToolRun and checks its exit
 * codes, stdout, stderr and the files it leaves behind. The subcommands covered are pack, encrypt,
 * decrypt, decrypt-to, md5 and version-info. Each test works inside its own TempFolder, and the
 * reference inputs and expected outputs come from the test data folder. Exit code 0 means success,
 * 1 means a failure on a named file, and 2 means a usage error or a refused input. The last test
 * also runs norvane-scan from a deleted working folder.
 */
#include "support/file_contents.h"
#include "support/scoped_environment.h"
#include "support/temp_folder.h"
#include "support/test_data.h"
#include "support/tool_run.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <sys/wait.h>

namespace fs = std::filesystem;
using testing_support::contentOf;
using testing_support::folderNames;
using testing_support::TempFolder;
using testing_support::ToolRun;

namespace {

// Every call in this file runs the same tool, so only the argument list varies between calls.
ToolRun runTool(const TempFolder& temp, const std::vector<std::string>& args)
{
    return testing_support::runTool(temp, "norvane-sig", args);
}

fs::path vectors()
{
    return testing_support::testDataFolder();
}

}  // namespace

// For each ".plain" reference file, the matching ".enc" and ".dec" siblings are found by swapping
// the extension. For "a.plain" these are "a.enc" and "a.dec".
TEST(NorvaneSig, RoundTripsEveryReferenceFile)
{
    TempFolder temp;
    int checked = 0;
    for (const auto& entry : fs::directory_iterator(vectors() / "crypto")) {
        if (entry.path().extension() != ".plain")
            continue;
        // replace_extension() with no argument strips ".plain", so concat can then append the
        // sibling suffix.
        fs::path base = fs::path(entry.path()).replace_extension();
        SCOPED_TRACE(base.filename().string());
        std::string cipher = contentOf(fs::path(base).concat(".enc"));
        std::string decrypted = contentOf(fs::path(base).concat(".dec"));
        // packed.sig and out.sig are reused on every pass, so each pass overwrites the previous
        // one's output.
        fs::path packed = temp.path() / "packed.sig", out = temp.path() / "out.sig";

        EXPECT_EQ(runTool(temp, {"pack", entry.path().string(), packed.string()}).exitCode, 0);
        EXPECT_EQ(contentOf(packed), cipher);
        // The reference files hold any bytes, not lists.
        EXPECT_EQ(
            runTool(temp, {"--raw", "decrypt-to", (fs::path(base).concat(".enc")).string(), out.string()}).exitCode, 0);
        EXPECT_EQ(contentOf(out), decrypted);

        // The in-place commands rewrite their argument. A fresh copy of the plain file is written
        // each pass so encrypt and then decrypt act on known content.
        fs::path inPlace = temp.write("inplace.sig", contentOf(entry.path()));
        EXPECT_EQ(runTool(temp, {"encrypt", inPlace.string()}).exitCode, 0);
        EXPECT_EQ(contentOf(inPlace), cipher);
        EXPECT_EQ(runTool(temp, {"--raw", "decrypt", inPlace.string()}).exitCode, 0);
        EXPECT_EQ(contentOf(inPlace), decrypted);
        ++checked;
    }
    // The count guards against an empty or misnamed data folder, which would otherwise let the
    // loop pass without checking anything.
    EXPECT_GE(checked, 5);
}

TEST(NorvaneSig, FailuresGiveTheirTextAndExitCode)
{
    TempFolder temp;
    // Thirteen 'x' bytes are not valid tool output, so both decrypt commands must reject this
    // file.
    fs::path damaged = temp.write("damaged.sig", std::string(13, 'x'));
    fs::path linked = temp.write("linked.txt", "0123456789abcdef");
    // The second name gives linked.txt a link count of two, which the encrypt case below must
    // refuse.
    fs::create_hard_link(linked, temp.path() / "second name.txt");
    struct Case {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"decrypt", (temp.path() / "missing.sig").string()}, "File not found"},
        {{"encrypt", temp.path().string()}, "EzCryptApi does not encrypt directories"},
        {{"decrypt", damaged.string()}, "Error decrypting File"},
        {{"decrypt-to", damaged.string(), (temp.path() / "out.sig").string()}, "Error decrypting File"},
        {{"encrypt", linked.string()}, "the file has other hard links, which a rewrite would split"},
    };
    // After every case, the checks below confirm that no failing command changed its input or
    // created its destination.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        ToolRun run = runTool(temp, c.args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    }
    EXPECT_EQ(contentOf(damaged), std::string(13, 'x'));
    EXPECT_EQ(contentOf(linked), "0123456789abcdef");
    EXPECT_FALSE(fs::exists(temp.path() / "out.sig"));
}

TEST(NorvaneSig, WrongArgumentsGiveTheUsageAndExitTwo)
{
    TempFolder temp;
    // --help is the only way to get usage with exit 0 and on stdout. Every malformed call instead
    // prints usage to stderr with exit 2.
    ToolRun help = runTool(temp, {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("usage: norvane-sig"), std::string::npos);
    EXPECT_NE(help.out.find("decrypt-to SRC DST"), std::string::npos);

    // These cover an empty argument list, an unknown command, too few or too many arguments for a
    // command, and md5 or version-info with no file at all.
    std::vector<std::vector<std::string>> wrong = {
        {},      {"shred", "x"},   {"encrypt"}, {"encrypt", "a", "b"}, {"decrypt-to", "a"}, {"pack", "a", "b", "c"},
        {"md5"}, {"version-info"},
    };
    for (const auto& args : wrong) {
        ToolRun run = runTool(temp, args);
        EXPECT_EQ(run.exitCode, 2) << (args.empty() ? "" : args[0]);
        EXPECT_NE(run.err.find("usage: norvane-sig"), std::string::npos);
    }
}

TEST(NorvaneSig, Md5PrintsTheScannersDigestOfEachFile)
{
    TempFolder temp;
    // An empty file and 3000 newline bytes are hashed in one call. The output must be uppercase
    // hex, two spaces, then the path, one line per file and in argument order.
    fs::path empty = temp.write("empty.bin", "");
    fs::path bytes = temp.write("bytes.bin", std::string(3000, '\x0a'));

    ToolRun run = runTool(temp, {"md5", empty.string(), bytes.string()});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out,
              "D41D8CD98F00B204E9800998ECF8427E  " + empty.string()
                  + "\n"
                    "BDEEBE064ED5E45BC978A5BF5CB56DC9  "
                  + bytes.string() + "\n");

    // A missing file gives exit 1 with nothing printed on stdout, and the tool must not create the
    // file while trying to read it.
    ToolRun missing = runTool(temp, {"md5", (temp.path() / "missing.bin").string()});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.out.empty());
    EXPECT_FALSE(fs::exists(temp.path() / "missing.bin"));
}

TEST(NorvaneSig, VersionInfoOfAFileWithoutResourceGivesThePlaceholders)
{
    TempFolder temp;
    // For a file with no version resource, every property is printed with an empty value, and
    // company and product fall back to their "unknown" texts.
    ToolRun run = runTool(temp, {"version-info", (vectors() / "version" / "noversion.exe").string()});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out,
              "CompanyName=\nFileDescription=\nFileVersion=\nInternalName=\nOriginalFilename=\n"
              "LegalCopyright=\nProductVersion=\nProductName=\nComments=\nBuildID=\n"
              "company=unknown company\nproduct=unknown product\nversion=\n");
}

TEST(NorvaneSig, VersionInfoPrintsThePropertiesAndLookupFields)
{
    fs::path withVersion = vectors() / "version" / "verapp.exe";
    TempFolder temp;
    ToolRun run = runTool(temp, {"version-info", withVersion.string()});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, contentOf(vectors() / "version" / "verapp.expected.txt"));
}

TEST(NorvaneSig, VersionInfoOfAMissingFileFails)
{
    TempFolder temp;
    ToolRun run = runTool(temp, {"version-info", (temp.path() / "missing.exe").string()});
    EXPECT_EQ(run.exitCode, 1);
    // The whole of stderr is compared, so the message must name the path exactly as it was given.
    EXPECT_EQ(run.err, "norvane-sig: cannot read " + (temp.path() / "missing.exe").string() + "\n");
    EXPECT_TRUE(run.out.empty());
}

// Each error must be prefixed with the path it concerns, whether that path is a destination or a
// source.
TEST(NorvaneSig, FailuresNameTheFileTheyConcern)
{
    TempFolder temp;
    fs::path plain = temp.write("plain.txt", "0123456789abcdef\r\n");
    fs::path packed = temp.path() / "packed.sig";
    ASSERT_EQ(runTool(temp, {"pack", plain.string(), packed.string()}).exitCode, 0);
    fs::create_directory(temp.path() / "folder");
    // The destination's parent folder "missing" does not exist, so opening the destination fails.
    fs::path nowhere = temp.path() / "missing" / "out.txt";
    struct Case {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"decrypt-to", packed.string(), nowhere.string()}, nowhere.string() + ": Error opening destination File"},
        {{"pack", plain.string(), nowhere.string()}, nowhere.string() + ": Error opening destination File"},
        {{"pack", plain.string(), (temp.path() / "folder").string()},
         (temp.path() / "folder").string() + ": Error opening destination File"},
        {{"decrypt-to", nowhere.string(), packed.string()}, nowhere.string() + ": File not found"},
    };
    for (const Case& c : cases) {
        // Index 2 is safe here because every case has three arguments.
        SCOPED_TRACE(c.args[0] + " " + c.args[2]);
        ToolRun run = runTool(temp, c.args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    }
}

TEST(NorvaneSig, AWrongPasswordGivesNoGarbage)
{
    TempFolder temp;
    std::string plain;
    // Each chunk is 34 bytes. Fifty-nine chunks make 2006 bytes, and resize cuts that back to
    // exactly 2000.
    while (plain.size() < 2000)
        plain += "0123456789abcdef0123456789abcdef\r\n";
    plain.resize(2000);
    fs::path source = temp.write("plain.txt", plain);
    fs::path packed = temp.path() / "packed.sig", out = temp.path() / "out.txt";
    ASSERT_EQ(runTool(temp, {"pack", source.string(), packed.string()}).exitCode, 0);
    {
        // Set but empty: the build's password, like any unset variable.
        testing_support::ScopedEnvironment empty("NORVANE_LIST_PASSWORD", "");
        ASSERT_EQ(runTool(temp, {"decrypt-to", packed.string(), out.string()}).exitCode, 0);
        EXPECT_EQ(contentOf(out), plain);
        // The output is removed so the wrong-password check below can show that no file was
        // created.
        fs::remove(out);
    }
    // This override lasts to the end of the test, so both runs below use the wrong password.
    testing_support::ScopedEnvironment wrong("NORVANE_LIST_PASSWORD", "not the password");
    ToolRun run = runTool(temp, {"decrypt-to", packed.string(), out.string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "norvane-sig: " + packed.string() + ": wrong password or damaged list (1012)\n");
    EXPECT_FALSE(fs::exists(out));
    std::string cipher = contentOf(packed);
    // An in-place decrypt with the wrong password must fail and leave the packed file byte for
    // byte unchanged.
    EXPECT_EQ(runTool(temp, {"decrypt", packed.string()}).exitCode, 1);
    EXPECT_EQ(contentOf(packed), cipher);
}

TEST(NorvaneSig, DeciphersAListWithTextBesideItsDigests)
{
    TempFolder temp;
    // The list holds a header line and a tab-separated name after the digest, and it must survive
    // pack and decrypt-to unchanged.
    std::string plain = "Norvane threat list, version 7\r\nfedcba9876543210fedcba9876543210\tTrojan.Agent\r\n";
    fs::path source = temp.write("plain.txt", plain);
    fs::path packed = temp.path() / "packed.sig", out = temp.path() / "out.txt";
    ASSERT_EQ(runTool(temp, {"pack", source.string(), packed.string()}).exitCode, 0);
    ToolRun run = runTool(temp, {"decrypt-to", packed.string(), out.string()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(contentOf(out), plain);
}

TEST(NorvaneSig, AFileLargerThanMemoryIsRefusedWithExitTwo)
{
    TempFolder temp;
    fs::path huge = temp.write("huge.sig", "");
    std::error_code ec;
    // The size is 15 shifted left by 40, which is 15 times 2^40 bytes. resize_file extends the
    // file without writing data, and the test is skipped where the file system cannot hold that
    // size.
    fs::resize_file(huge, std::uintmax_t{15} << 40, ec);  // sparse
    if (ec)
        GTEST_SKIP() << "the file system holds no 15 TB file: " << ec.message();
    // The refusal must happen before any output is written, so the folder listing at the end must
    // still hold only huge.sig.
    for (std::string command : {"decrypt-to", "pack"}) {
        ToolRun run = runTool(temp, {command, huge.string(), (temp.path() / "out").string()});
        EXPECT_EQ(run.exitCode, 2) << command;
        EXPECT_EQ(run.err, "norvane-sig: " + huge.string() + ": File too large to be held in memory (8)\n");
    }
    EXPECT_EQ(folderNames(temp.path()), std::vector<std::string>{"huge.sig"});
}

TEST(NorvaneTools, AFailureNoToolExpectsEndsWithAMessageNotAnAbort)
{
    // Run from a working folder that has been removed, a relative path
    // cannot be made absolute: the file system library throws.
    TempFolder temp;
    const char* appBin = std::getenv("NORVANE_APP_BIN");
    ASSERT_NE(appBin, nullptr) << "run through ctest";
    fs::path gone = temp.path() / "gone", err = temp.path() / "err.txt";
    // The embedded quotes close and reopen the shell's quoting. The shell therefore runs the
    // binary with a separate command and a relative path "x" as arguments.
    for (std::string tool : {"norvane-sig' md5 'x", "norvane-scan' --offline 'x"}) {
        SCOPED_TRACE(tool);
        // rmdir in the command removes this folder, so it is created again on every pass.
        fs::create_directory(gone);
        std::string command = "cd '" + gone.string() + "' && rmdir '" + gone.string() + "' && '"
            + (fs::path(appBin) / tool).string() + "' </dev/null >/dev/null 2>'" + err.string() + "'";
        int status = std::system(command.c_str());
        // WIFEXITED rules out death by a signal such as an abort. The tool must exit normally with
        // code 2 and print the message.
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 2);
        EXPECT_NE(contentOf(err).find("cannot make absolute path"), std::string::npos) << contentOf(err);
    }
}
