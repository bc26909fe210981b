#include <VeskException.h>
#include <VeskLogManager.h>

#include "VeskTestSupport.h"

#include <regex>
#include <thread>

using namespace Vesk;
using VeskTest::LogCapture;

TEST(Log, LevelPlusDetailMustReachFour)
{
    LogManager lm;
    Log* log = lm.createLog("levels.log", true, false, true);
    LogCapture capture(log);
    const LoggingLevel details[] = {DETAIL_LOW, DETAIL_NORMAL, DETAIL_VERBOSE};
    const LogMessageLevel levels[] = {MSG_TRIVIAL, MSG_NORMAL, MSG_WARNING, MSG_CRITICAL};
    for (LoggingLevel d : details) {
        log->setLogDetail(d);
        for (LogMessageLevel l : levels) {
            capture.clear();
            log->logMessage("m", l);
            const bool kept = static_cast<int>(l) + static_cast<int>(d) >= 4;
            EXPECT_EQ(capture.entries().size(), kept ? 1u : 0u) << "detail " << d << " level " << l;
        }
    }
}

namespace {
struct SkippingListener : LogListener {
    int calls = 0;
    void onMessageLogged(const String&, LogMessageLevel, bool, const String&, bool& skip) override
    {
        ++calls;
        skip = true;
    }
};
} // namespace

TEST(Log, SkipFlagStopsFileButNotLaterListeners)
{
    VeskTest::ScratchDir dir;
    const std::string path = dir.file("skip.log");
    {
        LogManager lm;
        Log* log = lm.createLog(path, true, false, false);
        SkippingListener skipper;
        log->addListener(&skipper);
        LogCapture after(log);
        log->logMessage("hidden");
        log->removeListener(&skipper);
        log->logMessage("shown");
        EXPECT_EQ(skipper.calls, 1);
        EXPECT_EQ(after.messages(), (std::vector<std::string>{"hidden", "shown"}));
    }
    const std::string text = VeskTest::readFile(path);
    EXPECT_EQ(text.find("hidden"), std::string::npos);
    EXPECT_TRUE(std::regex_match(text, std::regex("^\\d\\d:\\d\\d:\\d\\d: shown\n$"))) << text;
}

TEST(Log, FileWithoutTimeStampsKeepsMessagesUnchanged)
{
    VeskTest::ScratchDir dir;
    const std::string path = dir.file("plain.log");
    {
        LogManager lm;
        Log* log = lm.createLog(path, true, false, false);
        log->setTimeStampEnabled(false);
        log->logMessage("two\nlines");
        log->logMessage("trivial", MSG_TRIVIAL);
    }
    EXPECT_EQ(VeskTest::readFile(path), "two\nlines\n");
}

TEST(Log, ListenersAreUniqueAndRemovable)
{
    LogManager lm;
    Log* log = lm.createLog("listeners.log", true, false, true);
    LogCapture capture(nullptr);
    log->addListener(&capture);
    log->addListener(&capture);
    log->logMessage("once");
    EXPECT_EQ(capture.entries().size(), 1u);
    log->removeListener(&capture);
    log->removeListener(&capture);
    log->logMessage("none");
    EXPECT_EQ(capture.entries().size(), 1u);
    EXPECT_EQ(capture.entries()[0].logName, "listeners.log");
}

TEST(Log, StreamsLogOnceWhenDone)
{
    LogManager lm;
    Log* log = lm.createLog("stream.log", true, false, true);
    LogCapture capture(log);
    {
        Log::Stream s = log->stream(MSG_WARNING);
    }
    EXPECT_TRUE(capture.entries().empty());
    log->stream(MSG_WARNING) << "value " << 42 << ' ' << 1.5f;
    ASSERT_EQ(capture.entries().size(), 1u);
    EXPECT_EQ(capture.entries()[0].message, "value 42 1.5");
    EXPECT_EQ(capture.entries()[0].level, MSG_WARNING);

    {
        SharedPtr<Log::Stream> p = log->streamPtr(MSG_NORMAL, true);
        SharedPtr<Log::Stream> q = p;
        *p << "shared";
        p.reset();
        EXPECT_EQ(capture.entries().size(), 1u);
    }
    ASSERT_EQ(capture.entries().size(), 2u);
    EXPECT_EQ(capture.entries()[1].message, "shared");
    EXPECT_TRUE(capture.entries()[1].maskDebug);
}

TEST(Log, ConsoleGetsColoursAndErrorStream)
{
    const char* oldTerm = getenv("TERM");
    const std::string saved = oldTerm ? oldTerm : "";
    setenv("TERM", "xterm-256color", 1);
    LogManager lm;
    Log* log = lm.createLog("console.log", true, true, true);
    if (oldTerm)
        setenv("TERM", saved.c_str(), 1);
    else
        unsetenv("TERM");

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    log->logMessage("fine", MSG_NORMAL);
    log->logMessage("careful", MSG_WARNING);
    log->logMessage("broken", MSG_CRITICAL);
    log->logMessage("masked", MSG_CRITICAL, true);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "fine\033[0m\n");
    EXPECT_EQ(err, "\033[33;1mcareful\033[0m\n\033[31;1mbroken\033[0m\n");
}

TEST(LogManager, DefaultLogRules)
{
    LogManager lm;
    EXPECT_EQ(lm.getDefaultLog(), nullptr);
    lm.logMessage("dropped"); // nothing happens without a default
    lm.setLogDetail(DETAIL_LOW);

    Log* b = lm.createLog("b.log", false, false, true);
    EXPECT_EQ(lm.getDefaultLog(), b); // the first log becomes the default
    Log* c = lm.createLog("c.log", false, false, true);
    EXPECT_EQ(lm.getDefaultLog(), b);
    Log* a = lm.createLog("a.log", false, false, true);
    Log* d = lm.createLog("d.log", true, false, true);
    EXPECT_EQ(lm.getDefaultLog(), d);
    EXPECT_EQ(lm.getLog("c.log"), c);

    lm.destroyLog("d.log");
    EXPECT_EQ(lm.getDefaultLog(), a); // first remaining by name
    lm.destroyLog("nothing.log");
    EXPECT_EQ(lm.setDefaultLog(c), a);
    lm.destroyLog(b);
    EXPECT_EQ(lm.getDefaultLog(), c);
}

TEST(LogManager, ErrorTexts)
{
    LogManager lm;
    VeskTest::expectThrowWith<InvalidParametersException>(
        [&] { lm.getLog("x"); }, "Log not found. ", "LogManager::getLog");
    VeskTest::expectThrowWith<InvalidParametersException>(
        [&] { lm.destroyLog(static_cast<Log*>(nullptr)); }, "Cannot destroy a null log.", "LogManager::destroyLog");
    VeskTest::expectThrowWith<InvalidParametersException>(
        [&] { lm.stream(); }, "Default log not found. ", "LogManager::stream");
    VeskTest::expectThrowWith<InvalidParametersException>(
        [&] { lm.logError("e"); }, "Default log not found. ", "LogManager::stream");
    VeskTest::expectThrowWith<InvalidParametersException>(
        [&] { lm.logWarning("w"); }, "Default log not found. ", "LogManager::stream");
}

TEST(LogManager, ErrorAndWarningPrefixes)
{
    LogManager lm;
    Log* log = lm.createLog("prefix.log", true, false, true);
    LogCapture capture(log);
    lm.logError("disk full");
    lm.logWarning("slow", true);
    ASSERT_EQ(capture.entries().size(), 2u);
    EXPECT_EQ(capture.entries()[0].message, "Error: disk full");
    EXPECT_EQ(capture.entries()[0].level, MSG_CRITICAL);
    EXPECT_EQ(capture.entries()[1].message, "Warning: slow");
    EXPECT_EQ(capture.entries()[1].level, MSG_WARNING);
    EXPECT_TRUE(capture.entries()[1].maskDebug);
}

TEST(LogManager, DuplicateNameKeepsTheExistingLogAndItsFile)
{
    VeskTest::ScratchDir dir;
    const std::string path = dir.file("dup.log");
    LogManager lm;
    Log* first = lm.createLog(path, true, false, false);
    first->setTimeStampEnabled(false);
    first->logMessage("kept");
    EXPECT_THROW(lm.createLog(path), ItemIdentityException);
    EXPECT_EQ(lm.getLog(path), first);
    first->logMessage("still here");
    // The refused creation logs its own exception between the two lines; nothing was truncated.
    const std::string text = VeskTest::readFile(path);
    EXPECT_EQ(text.rfind("kept\nVesk::ItemIdentityException::ItemIdentityException: ", 0), 0u) << text;
    EXPECT_EQ(text.substr(text.size() - 11), "still here\n");
}

TEST(LogManager, SecondManagerIsRefused)
{
    LogManager lm;
    VeskTest::expectThrowWith<RuntimeAssertionException>([] { LogManager second; }, "There can be only one singleton",
        "Vesk::Singleton<class Vesk::LogManager>::Singleton");
    EXPECT_EQ(LogManager::getSingletonPtr(), &lm);
}

TEST(LogManager, ManyThreadsLogWithoutLosingLines)
{
    LogManager lm;
    Log* log = lm.createLog("threads.log", true, false, true);
    LogCapture capture(log);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&lm] {
            for (int i = 0; i < 200; ++i)
                lm.logMessage("line");
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(capture.entries().size(), 800u);
}
