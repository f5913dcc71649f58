#include "tests/common/ProcessorHost.h"
#include "tests/common/TestEnvironment.h"

#include "feeds/NetFetch.h"
#include "processor/PluginProcessor.h"
#include "processor/ProcessLog.h"

#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <functional>

// Ends a child that built processors. Their threads are gone with them, but the framework's timer
// thread runs on, so the child ends without destroying static objects that thread may still use
// (the log writes each line through to the file as it goes).
[[noreturn]] static void exitLeavingStatics()
{
    std::_Exit (0);
}

// Each case runs in a fresh child process (gtest's "threadsafe" death-test style re-executes
// the test program), because the log and the crash handler belong to the process.
class ProcessLogTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        GTEST_FLAG_SET (death_test_style, "threadsafe");
        // The child re-runs SetUp in the parent's home, so both use this folder.
        logFolder = home.getChildFile ("not-yet/logs");
        ::setenv ("MORVANEL_LOG_DIR", logFolder.getFullPathName().toRawUTF8(), 1);
    }

    juce::File logFile() const { return logFolder.getChildFile ("velquorin.log"); }
    juce::File logFolder;
};

// The child runs the test again from its start, SetUp included, and ends inside it: in a home of
// its own it would leave that home behind on every run.
TEST_F (ProcessLogTest, TheChildWorksInItsParentsHome)
{
    EXPECT_EXIT ({
        std::exit (home.getChildFile ("from the child").replaceWithText ("here") ? 0 : 1);
    }, ::testing::ExitedWithCode (0), "");
    EXPECT_TRUE (home.getChildFile ("from the child").existsAsFile());
}

TEST_F (ProcessLogTest, FirstProcessorOpensTheLogOnceWithItsHeader)
{
    EXPECT_EXIT ({
        {
            ProcessorHost first;
            ProcessorHost second;
            juce::Logger::writeToLog ("after two processors");
        }
        exitLeavingStatics();
    }, ::testing::ExitedWithCode (0), "");

    const auto text = logFile().loadFileAsString();
    EXPECT_TRUE (text.startsWith ("\r\n**********************************************************\r\n"));
    EXPECT_EQ (text.indexOf ("Velquorin 1.0.0 on " + juce::SystemStats::getOperatingSystemName() + "\r\n"), 62);
    EXPECT_EQ (text.indexOf ("Velquorin 1.0.0 on"), text.lastIndexOf ("Velquorin 1.0.0 on"));
    EXPECT_TRUE (text.contains ("\r\nLog started: "));
    EXPECT_TRUE (text.endsWith ("after two processors\r\n"));
}

TEST_F (ProcessLogTest, TheLogFolderIsVelquorinInDocumentsUnlessTheLogFolderIsSet)
{
    // The Documents folder is the one ~/.config/user-dirs.dirs names, else ~/Documents; the
    // XDG_DOCUMENTS_DIR variable in the environment is not read.
    const auto userDirs = config().getChildFile ("user-dirs.dirs");
    const auto papers = home.getChildFile ("Papers");
    ASSERT_TRUE (papers.createDirectory());

    struct Case { const char* what; const char* logDir; const char* environmentDocuments; const char* userDirsLine; juce::File expected; };
    const Case cases[] {
        { "plain home", nullptr, nullptr, nullptr, documents().getChildFile ("Velquorin") },
        { "variable in the environment", nullptr, "/nonexistent/Elsewhere", nullptr, documents().getChildFile ("Velquorin") },
        { "user-dirs.dirs", nullptr, nullptr, "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"", papers.getChildFile ("Velquorin") },
        { "MORVANEL_LOG_DIR", "/tmp/vlq-logs", nullptr, "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"", juce::File ("/tmp/vlq-logs") },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        if (c.logDir != nullptr)
            ::setenv ("MORVANEL_LOG_DIR", c.logDir, 1);
        else
            ::unsetenv ("MORVANEL_LOG_DIR");
        if (c.environmentDocuments != nullptr)
            ::setenv ("XDG_DOCUMENTS_DIR", c.environmentDocuments, 1);
        else
            ::unsetenv ("XDG_DOCUMENTS_DIR");
        userDirs.deleteFile();
        if (c.userDirsLine != nullptr)
        {
            ASSERT_TRUE (userDirs.replaceWithText (juce::String (c.userDirsLine) + "\n"));
        }

        EXPECT_EQ (ProcessLog::folder(), c.expected);
    }
    ::unsetenv ("XDG_DOCUMENTS_DIR");

    // A user-dirs.dirs that is no regular file, or too large for one, counts as absent: JUCE's
    // own reader waited for a writer on a FIFO for ever (no window), and read a link to /dev/zero
    // until memory ran out.
    ::unsetenv ("MORVANEL_LOG_DIR");
    const auto line = juce::String ("XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
    const std::function<void()> forms[] {
        [&] { ASSERT_EQ (::mkfifo (userDirs.getFullPathName().toRawUTF8(), 0600), 0); },
        [&] { ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (userDirs, true)); },
        [&] { ASSERT_TRUE (userDirs.replaceWithText (juce::String::repeatedString ("#\n", 40000) + line)); },
    };
    for (const auto& make : forms)
    {
        userDirs.deleteFile();
        make();
        EXPECT_EQ (ProcessLog::folder(), documents().getChildFile ("Velquorin"));
    }
    userDirs.deleteFile();
}

// An old log of `size` bytes (100-byte lines); returns where the new header begins after the
// next process opened the log.
static int openOverOldLog (const juce::File& logFile, int size)
{
    logFile.getParentDirectory().createDirectory();
    juce::String old;
    for (int i = 0; i < size / 100; ++i)
        old << juce::String::repeatedString ("x", 99) << "\n";
    old << juce::String::repeatedString ("y", size % 100);
    logFile.replaceWithText (old, false, false, nullptr);

    EXPECT_EXIT ({ ProcessLog::open(); std::exit (0); }, ::testing::ExitedWithCode (0), "");
    return logFile.loadFileAsString().indexOf ("\r\n*****");
}

TEST_F (ProcessLogTest, LongLogIsCutToItsTailAtALineBreak)
{
    const int headerStart = openOverOldLog (logFile(), 300000);
    EXPECT_GT (headerStart, 0);
    EXPECT_LE (headerStart, ProcessLog::maxInitialSize);
    EXPECT_TRUE (logFile().loadFileAsString().startsWith ("\n"));   // kept from a line break on
}

TEST_F (ProcessLogTest, LogOfAtMostTheLimitStaysWhole)
{
    EXPECT_EQ (openOverOldLog (logFile(), 262144), 262144);
}

TEST_F (ProcessLogTest, CrashWritesFramesAndEndsBySigkill)
{
    EXPECT_EXIT ({
        ProcessLog::open();
        ProcessLog::installCrashHandler();
        std::raise (SIGSEGV);
    }, ::testing::KilledBySignal (SIGKILL), "");

    const auto text = logFile().loadFileAsString();
    const auto crash = text.indexOf ("CRASH\n");
    ASSERT_GE (crash, 0);
    juce::StringArray frames;
    frames.addLines (text.substring (crash + 6));
    frames.removeEmptyStrings();
    EXPECT_GE (frames.size(), 2);
    EXPECT_LE (frames.size(), 128);
}

// The log is in place before the processor's sky thread starts: a feed whose every answer is
// unreadable fails on the thread's first pass, while the constructor is still running, and that
// failure is written into the log file (not to standard error before the log was opened). Under
// the thread sanitizer this is also the check that the current logger is never written while
// another thread may read it.
TEST_F (ProcessLogTest, AFeedFailingAtOnceFindsTheLogInPlace)
{
    EXPECT_EXIT ({
        netAllowedMask = 255;
        NetFetch::setResponderForTests ([] (const juce::String&, std::size_t) { return juce::MemoryBlock ("not an answer", 13); });
        {
            MorvanelProcessor processor;   // not the offline host: it switches every service off
            const auto logged = [this] { return logFile().loadFileAsString().contains ("\" failed: "); };
            pumpMessagesUntil (logged, 10000);
        }
        exitLeavingStatics();
    }, ::testing::ExitedWithCode (0), "");

    const auto text = logFile().loadFileAsString();
    EXPECT_TRUE (text.contains ("] Feed \"")) << text;
    EXPECT_GT (text.indexOf ("\" failed: "), text.indexOf ("Log started: ")) << text;
}

// Two instances that share one home write into one log: every line says which process wrote it.
TEST_F (ProcessLogTest, EveryLineCarriesTheProcessId)
{
    EXPECT_EXIT ({
        ProcessLog::open();
        juce::Logger::writeToLog ("from the child");
        std::exit (0);
    }, ::testing::ExitedWithCode (0), "");

    const auto text = logFile().loadFileAsString();
    const auto line = text.fromFirstOccurrenceOf ("[pid ", true, false).upToFirstOccurrenceOf ("\r\n", false, false);
    const auto pid = line.fromFirstOccurrenceOf ("[pid ", false, false).upToFirstOccurrenceOf ("]", false, false);
    EXPECT_EQ (line, "[pid " + pid + "] from the child");
    EXPECT_TRUE (pid.containsOnly ("0123456789") && pid.getIntValue() > 0) << line;
    EXPECT_NE (pid.getIntValue(), (int) ::getpid());   // the child's, not this process's
}

TEST_F (ProcessLogTest, AnEmptyLogFolderSettingCountsAsUnset)
{
    ::setenv ("MORVANEL_LOG_DIR", "", 1);
    EXPECT_EQ (ProcessLog::folder(),
               juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Velquorin"));
    ::setenv ("MORVANEL_LOG_DIR", "/somewhere/logs", 1);
    EXPECT_EQ (ProcessLog::folder(), juce::File ("/somewhere/logs"));
}

TEST_F (ProcessLogTest, WhenTheFolderCannotBeMadeTheLogGoesToStandardErrorAndSaysSo)
{
    const auto blocker = home.getChildFile ("a file");
    blocker.replaceWithText ("in the way");
    const auto folder = blocker.getChildFile ("logs");

    EXPECT_EXIT ({
        ::setenv ("MORVANEL_LOG_DIR", folder.getFullPathName().toRawUTF8(), 1);
        ProcessLog::open();
        juce::Logger::writeToLog ("still logged");
        std::exit (ProcessLog::file() == juce::File() ? 0 : 1);
    }, ::testing::ExitedWithCode (0),
       "\\[pid [0-9]+\\] Could not make the log folder .*/a file/logs; the log goes to standard error\\.\n"
       "\\[pid [0-9]+\\] still logged\n");
}
