#ifndef VESK_TEST_SUPPORT_H
#define VESK_TEST_SUPPORT_H

// Helpers shared by the test executables.

#include <VeskLog.h>
#include <VeskLogManager.h>
#include <VeskMovableObject.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace VeskTest {

/// A log listener that keeps every message it receives, for exact comparison of engine messages.
class LogCapture : public Vesk::LogListener {
public:
    struct Entry {
        std::string message;
        Vesk::LogMessageLevel level;
        bool maskDebug;
        std::string logName;
    };

    /// Attaches to `log` (the default log when null) until destroyed.
    explicit LogCapture(Vesk::Log* log = nullptr);
    ~LogCapture() override;

    void onMessageLogged(const Vesk::String& message, Vesk::LogMessageLevel lml, bool maskDebug,
        const Vesk::String& logName, bool& skipThisMessage) override;

    const std::vector<Entry>& entries() const { return mEntries; }
    std::vector<std::string> messages() const;
    /// True when some message equals `text` exactly.
    bool contains(const std::string& text) const;
    /// True when some message contains `text`.
    bool containsSubstring(const std::string& text) const;
    void clear() { mEntries.clear(); }

private:
    Vesk::Log* mLog;
    std::vector<Entry> mEntries;
};

/// A LogManager with a default log that writes no file and no console output, for tests that need the
/// engine's logging but not a Root. Messages are captured.
class QuietLogFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    Vesk::LogManager* mLogManager = nullptr;
    Vesk::Log* mLog = nullptr;
    LogCapture* mCapture = nullptr;
};

/// A fresh folder under the system's temporary folder, removed with everything in it on destruction.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& tag = "vesk");
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return mPath; }
    /// path() + "/" + relative
    std::string file(const std::string& relative) const;
    /// Writes a file (creating parent folders) and returns its full path.
    std::string write(const std::string& relative, const std::string& contents) const;

private:
    std::string mPath;
};

/// Reads a whole file; empty when it cannot be read.
std::string readFile(const std::string& path);

/// Expects `fn` to throw exception class E with exactly this description and source.
template <typename E, typename Fn>
void expectThrowWith(Fn&& fn, const std::string& description, const std::string& source)
{
    try {
        fn();
        ADD_FAILURE() << "expected an exception with description \"" << description << "\"";
    }
    catch (const E& e) {
        EXPECT_EQ(e.getDescription(), description);
        EXPECT_EQ(e.getSource(), source);
    }
    catch (const std::exception& e) {
        ADD_FAILURE() << "unexpected exception: " << e.what();
    }
}

/// A movable object with an empty box that draws nothing: for tests where only its flags, its node or its
/// memory matter.
class EmptyMovableObject : public Vesk::MovableObject {
public:
    explicit EmptyMovableObject(const Vesk::String& name = Vesk::String()) : Vesk::MovableObject(name) { }
    const Vesk::String& getMovableType() const override
    {
        static const Vesk::String type = "EmptyMovableObject";
        return type;
    }
    const Vesk::AxisAlignedBox& getBoundingBox() const override { return mBox; }
    Vesk::Real getBoundingRadius() const override { return 0; }
    void _updateRenderQueue(Vesk::RenderableCollactor*) override { }
    void visitRenderables(Vesk::Renderable::Visitor*, bool) override { }

private:
    Vesk::AxisAlignedBox mBox;
};

/// True when running under CI (the variable CI is "true"), where tests that would skip must fail instead.
bool runningUnderCI();

} // namespace VeskTest

#endif
