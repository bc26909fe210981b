#ifndef VESK_EXCEPTION_H
#define VESK_EXCEPTION_H

#include "VeskPrerequisites.h"

#include <exception>
#include <type_traits>

namespace Vesk {

/// Base of the engine's error classes. Every exception writes its full description to the default log when
/// it is constructed (never to the console), so a caught error still leaves a line in the log file.
///
/// The numeric code only chooses the class that is thrown; it is not kept.
class VESK_EXPORT Exception : public std::exception {
public:
    enum ExceptionCodes {
        EXC_WRITE_FAILED = 0,
        EXC_INVALID_STATE = 1,
        EXC_INVALID_PARAMETERS = 2,
        EXC_RENDERING_API = 3,
        EXC_ITEM_IDENTITY = 4,
        EXC_FILE_NOT_FOUND = 5,
        EXC_INTERNAL_ERROR = 6,
        EXC_ASSERTION_FAILED = 7,
        EXC_NOT_IMPLEMENTED = 8,
        EXC_INVALID_CALL = 9
    };

    /// For hosts: line 0, empty type name and file.
    Exception(int number, const String& description, const String& source);
    Exception(
        int number, const String& description, const String& source, const char* typeName, const char* file, long line);
    Exception(const Exception& rhs);
    Exception& operator=(const Exception& rhs);
    ~Exception() noexcept override;

    const char* what() const noexcept override;
    /// Type name, ": ", description, " in ", source, and " at " file " (line " n ")" when the line is known.
    /// Built on the first call and kept.
    virtual const String& getFullDescription() const;

    const String& getDescription() const { return mDescription; }
    const String& getSource() const { return mSource; }
    const char* getFile() const { return mFile; }
    long getLine() const { return mLine; }
    const char* getTypeName() const { return mTypeName; }

protected:
    int32 mLine;
    const char* mTypeName;
    String mDescription;
    String mSource;
    const char* mFile;
    mutable String mFullDesc;

private:
    void logConstruction() noexcept;
};

#define VESK_DECLARE_EXCEPTION(Class)                                                                                  \
    class VESK_EXPORT Class : public Exception {                                                                       \
    public:                                                                                                            \
        Class(int number, const String& description, const String& source, const char* file, long line)                \
            : Exception(number, description, source, "Vesk::" #Class "::" #Class, file, line)                          \
        {                                                                                                              \
        }                                                                                                              \
        ~Class() noexcept override;                                                                                    \
    };

VESK_DECLARE_EXCEPTION(IOException)
VESK_DECLARE_EXCEPTION(InvalidStateException)
VESK_DECLARE_EXCEPTION(InvalidParametersException)
VESK_DECLARE_EXCEPTION(RenderingAPIException)
VESK_DECLARE_EXCEPTION(ItemIdentityException)
VESK_DECLARE_EXCEPTION(FileNotFoundException)
VESK_DECLARE_EXCEPTION(InternalErrorException)
VESK_DECLARE_EXCEPTION(RuntimeAssertionException)
VESK_DECLARE_EXCEPTION(UnimplementedException)
VESK_DECLARE_EXCEPTION(InvalidCallException)

#undef VESK_DECLARE_EXCEPTION

/// Chooses the exception class for a code. For codes known at compile time, `create` gives the exact class
/// to throw; `throwException` does the same for a code known only at run time.
class VESK_EXPORT ExceptionFactory {
    template <int Code> struct ClassFor {
        typedef Exception Type;
    };

public:
    template <int Code> static typename ClassFor<Code>::Type create(
        std::integral_constant<int, Code>, const String& desc, const String& src, const char* file, long line)
    {
        return makeFor<Code>(desc, src, file, line);
    }

    [[noreturn]] static void throwException(
        int code, const String& desc, const String& src, const char* file, long line);

private:
    template <int Code>
    static typename ClassFor<Code>::Type makeFor(const String& desc, const String& src, const char* file, long line)
    {
        typedef typename ClassFor<Code>::Type T;
        if constexpr (std::is_same<T, Exception>::value)
            return Exception(Code, desc, src, "Exception", file, line);
        else
            return T(Code, desc, src, file, line);
    }
};

#define VESK_EXCEPTION_CLASS_FOR(Code, Class)                                                                          \
    template <> struct ExceptionFactory::ClassFor<Exception::Code> {                                                   \
        typedef Class Type;                                                                                            \
    };
VESK_EXCEPTION_CLASS_FOR(EXC_WRITE_FAILED, IOException)
VESK_EXCEPTION_CLASS_FOR(EXC_INVALID_STATE, InvalidStateException)
VESK_EXCEPTION_CLASS_FOR(EXC_INVALID_PARAMETERS, InvalidParametersException)
VESK_EXCEPTION_CLASS_FOR(EXC_RENDERING_API, RenderingAPIException)
VESK_EXCEPTION_CLASS_FOR(EXC_ITEM_IDENTITY, ItemIdentityException)
VESK_EXCEPTION_CLASS_FOR(EXC_FILE_NOT_FOUND, FileNotFoundException)
VESK_EXCEPTION_CLASS_FOR(EXC_INTERNAL_ERROR, InternalErrorException)
VESK_EXCEPTION_CLASS_FOR(EXC_ASSERTION_FAILED, RuntimeAssertionException)
VESK_EXCEPTION_CLASS_FOR(EXC_NOT_IMPLEMENTED, UnimplementedException)
VESK_EXCEPTION_CLASS_FOR(EXC_INVALID_CALL, InvalidCallException)
#undef VESK_EXCEPTION_CLASS_FOR

namespace Detail {
/// Turns a compiler function signature ("void Vesk::Root::startRendering()") into the qualified name
/// ("Vesk::Root::startRendering"): no return type, parameters or template arguments.
VESK_EXPORT String qualifiedFunctionName(const char* signature);

[[noreturn]] VESK_EXPORT void throwAssertion(const String& message, const char* signature, const char* file, long line);
} // namespace Detail

} // namespace Vesk

/// Throws the engine exception for `code` (an Exception::ExceptionCodes value known at compile time), with
/// the file and line of the throw site.
#define VESK_THROW(code, desc, src)                                                                                    \
    throw ::Vesk::ExceptionFactory::create(std::integral_constant<int, (code)>(), (desc), (src), __FILE__, __LINE__)

/// Same as VESK_THROW for a code known only at run time.
#define VESK_THROW_CODE(code, desc, src)                                                                               \
    ::Vesk::ExceptionFactory::throwException((code), (desc), (src), __FILE__, __LINE__)

/// A check that stays on in every build: throws RuntimeAssertionException with the message and the
/// enclosing function's qualified name as source.
#define VESK_CHECK(cond, message)                                                                                      \
    do {                                                                                                               \
        if (VESK_UNLIKELY(!(cond)))                                                                                    \
            ::Vesk::Detail::throwAssertion((message), VESK_FUNCTION_SIGNATURE, __FILE__, __LINE__);                    \
    } while (0)

/// A check of internal invariants in hot loops, compiled out of optimised builds.
#ifdef NDEBUG
#define VESK_ASSERT_INTERNAL(cond) ((void)0)
#else
#define VESK_ASSERT_INTERNAL(cond) VESK_CHECK(cond, #cond)
#endif

#endif
