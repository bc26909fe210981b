/*
 * Implements log capture, a fixture around it, temporary folders, and small file and environment
 * helpers. A LogCapture joins a log as a listener when constructed and leaves it when destroyed;
 * in between, the log's callbacks append the entries that the search methods read. The fixture
 * therefore deletes its capture before the log manager, while the log can still be told.
 */
#include "VeskTestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace VeskTest {

LogCapture::LogCapture(Vesk::Log* log) : mLog(log)
{
    if (!mLog && Vesk::LogManager::getSingletonPtr())
        mLog = Vesk::LogManager::getSingleton().getDefaultLog();
    if (mLog)
        mLog->addListener(this);
}

LogCapture::~LogCapture()
{
    // A capture that outlives the LogManager must not touch mLog, which may be gone with it.
    if (mLog && Vesk::LogManager::getSingletonPtr())
        mLog->removeListener(this);
}

void LogCapture::onMessageLogged(
    const Vesk::String& message, Vesk::LogMessageLevel lml, bool maskDebug, const Vesk::String& logName, bool&)
{
    mEntries.push_back({message, lml, maskDebug, logName});
}

std::vector<std::string> LogCapture::messages() const
{
    std::vector<std::string> out;
    out.reserve(mEntries.size());
    for (const Entry& e : mEntries)
        out.push_back(e.message);
    return out;
}

bool LogCapture::contains(const std::string& text) const
{
    return std::any_of(mEntries.begin(), mEntries.end(), [&](const Entry& e) { return e.message == text; });
}

bool LogCapture::containsSubstring(const std::string& text) const
{
    return std::any_of(
        mEntries.begin(), mEntries.end(), [&](const Entry& e) { return e.message.find(text) != std::string::npos; });
}

void QuietLogFixture::SetUp()
{
    mLogManager = new Vesk::LogManager();
    mLog = mLogManager->createLog("quiet.log", true, false, true);
    mCapture = new LogCapture(mLog);
}

void QuietLogFixture::TearDown()
{
    delete mCapture;
    mCapture = nullptr;
    delete mLogManager;
    mLogManager = nullptr;
    mLog = nullptr;
}

ScratchDir::ScratchDir(const std::string& tag)
{
    std::string pattern = (fs::temp_directory_path() / (tag + "-XXXXXX")).string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    // mkdtemp replaces the six X's in place, hence the writable, null-terminated copy of the
    // pattern.
    if (!mkdtemp(buf.data()))
        throw std::runtime_error("cannot create a scratch folder");
    mPath = buf.data();
}

ScratchDir::~ScratchDir()
{
    std::error_code ec;
    // The error_code overload reports file system errors in `ec` instead of throwing out of the
    // destructor.
    fs::remove_all(mPath, ec);
}

std::string ScratchDir::file(const std::string& relative) const
{
    return mPath + "/" + relative;
}

std::string ScratchDir::write(const std::string& relative, const std::string& contents) const
{
    const std::string full = file(relative);
    fs::create_directories(fs::path(full).parent_path());
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out << contents;
    return full;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool runningUnderCI()
{
    const char* ci = getenv("CI");
    // An unset variable gives null, which is tested before a string is built from it.
    return ci && std::string(ci) == "true";
}

} // namespace VeskTest
