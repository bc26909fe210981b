#include <VeskException.h>
#include <VeskLogManager.h>

#include "VeskTestSupport.h"

#include <typeinfo>

using namespace Vesk;

namespace {

struct CodeRow {
    int code;
    const char* className;
    const char* typeName;
};

const CodeRow kCodeRows[] = {
    {Exception::EXC_WRITE_FAILED, "IOException", "Vesk::IOException::IOException"},
    {Exception::EXC_INVALID_STATE, "InvalidStateException", "Vesk::InvalidStateException::InvalidStateException"},
    {Exception::EXC_INVALID_PARAMETERS, "InvalidParametersException",
        "Vesk::InvalidParametersException::InvalidParametersException"},
    {Exception::EXC_RENDERING_API, "RenderingAPIException", "Vesk::RenderingAPIException::RenderingAPIException"},
    {Exception::EXC_ITEM_IDENTITY, "ItemIdentityException", "Vesk::ItemIdentityException::ItemIdentityException"},
    {Exception::EXC_FILE_NOT_FOUND, "FileNotFoundException", "Vesk::FileNotFoundException::FileNotFoundException"},
    {Exception::EXC_INTERNAL_ERROR, "InternalErrorException", "Vesk::InternalErrorException::InternalErrorException"},
    {Exception::EXC_ASSERTION_FAILED, "RuntimeAssertionException",
        "Vesk::RuntimeAssertionException::RuntimeAssertionException"},
    {Exception::EXC_NOT_IMPLEMENTED, "UnimplementedException", "Vesk::UnimplementedException::UnimplementedException"},
    {Exception::EXC_INVALID_CALL, "InvalidCallException", "Vesk::InvalidCallException::InvalidCallException"},
    {42, "Exception", "Exception"},
    {-1, "Exception", "Exception"},
};

// Throws through the run-time path and reports the concrete class it caught.
std::string thrownClassFor(int code, std::string& typeName)
{
    try {
        VESK_THROW_CODE(code, "boom", "Test::run");
    }
    catch (const IOException& e) {
        typeName = e.getTypeName();
        return "IOException";
    }
    catch (const InvalidStateException& e) {
        typeName = e.getTypeName();
        return "InvalidStateException";
    }
    catch (const InvalidParametersException& e) {
        typeName = e.getTypeName();
        return "InvalidParametersException";
    }
    catch (const RenderingAPIException& e) {
        typeName = e.getTypeName();
        return "RenderingAPIException";
    }
    catch (const ItemIdentityException& e) {
        typeName = e.getTypeName();
        return "ItemIdentityException";
    }
    catch (const FileNotFoundException& e) {
        typeName = e.getTypeName();
        return "FileNotFoundException";
    }
    catch (const InternalErrorException& e) {
        typeName = e.getTypeName();
        return "InternalErrorException";
    }
    catch (const RuntimeAssertionException& e) {
        typeName = e.getTypeName();
        return "RuntimeAssertionException";
    }
    catch (const UnimplementedException& e) {
        typeName = e.getTypeName();
        return "UnimplementedException";
    }
    catch (const InvalidCallException& e) {
        typeName = e.getTypeName();
        return "InvalidCallException";
    }
    catch (const Exception& e) {
        typeName = e.getTypeName();
        return "Exception";
    }
    return "none";
}

} // namespace

TEST(Exception, EachCodeSelectsItsClassAtRunTime)
{
    for (const CodeRow& row : kCodeRows) {
        std::string typeName;
        const std::string cls = thrownClassFor(row.code, typeName);
        EXPECT_EQ(typeName, row.typeName) << "code " << row.code;
        EXPECT_EQ(cls, row.className) << "code " << row.code;
    }
}

TEST(Exception, CompileTimeCodeThrowsTheExactClass)
{
    try {
        VESK_THROW(Exception::EXC_FILE_NOT_FOUND, "no file", "Archive::open");
    }
    catch (const FileNotFoundException& e) {
        EXPECT_EQ(typeid(e), typeid(FileNotFoundException));
        EXPECT_EQ(e.getDescription(), "no file");
        EXPECT_EQ(e.getSource(), "Archive::open");
        EXPECT_GT(e.getLine(), 0);
        EXPECT_NE(std::string(e.getFile()).find("ExceptionTest.cpp"), std::string::npos);
        return;
    }
    FAIL() << "not thrown";
}

TEST(Exception, FullDescriptionWithAndWithoutLine)
{
    const Exception withLine(Exception::EXC_INVALID_CALL, "bad call", "A::b",
        "Vesk::InvalidCallException::InvalidCallException", "x.cpp", 12);
    EXPECT_EQ(withLine.getFullDescription(),
        "Vesk::InvalidCallException::InvalidCallException: bad call in A::b at x.cpp (line 12)");
    EXPECT_STREQ(withLine.what(), withLine.getFullDescription().c_str());

    const Exception noLine(Exception::EXC_INVALID_CALL, "bad call", "A::b", "Exception", "x.cpp", 0);
    EXPECT_EQ(noLine.getFullDescription(), "Exception: bad call in A::b");

    // The short constructor leaves type name and file empty, and must still describe itself.
    const Exception shortForm(Exception::EXC_INTERNAL_ERROR, "oops", "Host::run");
    EXPECT_EQ(shortForm.getFullDescription(), ": oops in Host::run");
    EXPECT_STREQ(shortForm.getFile(), "");
    EXPECT_EQ(shortForm.getLine(), 0);

    const Exception copy(withLine);
    EXPECT_EQ(copy.getFullDescription(), withLine.getFullDescription());
}

TEST(Exception, UsableWithoutLogManager)
{
    ASSERT_EQ(LogManager::getSingletonPtr(), nullptr);
    try {
        VESK_THROW(Exception::EXC_INVALID_STATE, "state", "S::t");
    }
    catch (const InvalidStateException& e) {
        EXPECT_NE(std::string(e.what()).find("state in S::t"), std::string::npos);
    }
}

TEST(Exception, LogsItsFullDescriptionOnceAtConstruction)
{
    LogManager lm;
    Log* log = lm.createLog("exc.log", true, false, true);
    VeskTest::LogCapture capture(log);
    try {
        VESK_THROW(Exception::EXC_ITEM_IDENTITY, "duplicate", "Mgr::add");
    }
    catch (const ItemIdentityException& e) {
        ASSERT_EQ(capture.entries().size(), 1u);
        EXPECT_EQ(capture.entries()[0].message, e.getFullDescription());
        EXPECT_EQ(capture.entries()[0].level, MSG_CRITICAL);
        EXPECT_TRUE(capture.entries()[0].maskDebug);
    }
}

TEST(Exception, LogManagerWithoutDefaultLogDoesNotThrowFromConstructor)
{
    LogManager lm;
    EXPECT_THROW(VESK_THROW(Exception::EXC_INVALID_STATE, "x", "y"), InvalidStateException);
}

namespace VeskCheckFixture {
struct Widget {
    void run(int v) { VESK_CHECK(v > 0, "v must be positive"); }
    bool operator<(const Widget&) const
    {
        VESK_CHECK(false, "compare");
        return false;
    }
};
template <typename T> struct Holder {
    static void touch() { VESK_CHECK(sizeof(T) == 0, "never"); }
};
} // namespace VeskCheckFixture

TEST(Exception, CheckGivesTheQualifiedFunctionName)
{
    VeskCheckFixture::Widget w;
    VeskTest::expectThrowWith<RuntimeAssertionException>(
        [&] { w.run(0); }, "v must be positive", "VeskCheckFixture::Widget::run");
    VeskTest::expectThrowWith<RuntimeAssertionException>(
        [&] { (void)(w < w); }, "compare", "VeskCheckFixture::Widget::operator<");
    VeskTest::expectThrowWith<RuntimeAssertionException>(
        [] { VeskCheckFixture::Holder<int>::touch(); }, "never", "VeskCheckFixture::Holder::touch");
    EXPECT_NO_THROW(w.run(1));
}

TEST(Exception, QualifiedNameFromSignatures)
{
    struct Row {
        const char* signature;
        const char* name;
    } rows[] = {
        {"void Vesk::Root::startRendering()", "Vesk::Root::startRendering"},
        {"const Vesk::String& Vesk::Log::getName() const", "Vesk::Log::getName"},
        {"Vesk::Root::Root(const String&)", "Vesk::Root::Root"},
        {"virtual void Vesk::A::operator()(int)", "Vesk::A::operator()"},
        {"Vesk::A::operator bool() const", "Vesk::A::operator bool"},
        {"std::vector<int> Vesk::f<T>::g(T) [with T = int]", "Vesk::f::g"},
        {"int* Vesk::h()", "Vesk::h"},
        {"main", "main"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(Detail::qualifiedFunctionName(r.signature), r.name) << r.signature;
}
