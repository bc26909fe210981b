/*
 * Builds, logs and throws the engine's exceptions. Constructing an Exception writes its full
 * description to the log if a log manager exists; the text is put together on first need and
 * cached in mFullDesc. ExceptionFactory::throwException turns an error code into the matching
 * class, while throwAssertion throws directly, deriving the source name from a function signature.
 */
#include "VeskException.h"

#include "VeskLogManager.h"

#include <cctype>
#include <cstring>

namespace Vesk {

Exception::Exception(int number, const String& description, const String& source)
    // Empty strings rather than null pointers, so that the full description can always be built.
    : Exception(number, description, source, "", "", 0)
{
}

// The number is ignored; the class of the exception tells the kind of error. The type name comes
// as an argument because a virtual call made during this constructor could not reach a derived
// class. Its pointer is kept, so the text must outlive the exception, as a literal does.
Exception::Exception(
    int, const String& description, const String& source, const char* typeName, const char* file, long line)
    : mLine(static_cast<int32>(line)), mTypeName(typeName ? typeName : ""), mDescription(description), mSource(source),
      mFile(file ? file : "")
{
    logConstruction();
}

// Copying does not go through logConstruction, so an error is logged once however often it is
// copied.
Exception::Exception(const Exception& rhs) = default;
Exception& Exception::operator=(const Exception& rhs) = default;
Exception::~Exception() noexcept = default;

void Exception::logConstruction() noexcept
{
    // Only the non-throwing path of the log manager: an exception escaping this constructor would end the
    // process instead of reporting the error.
    try {
        if (LogManager* lm = LogManager::getSingletonPtr())
            lm->logMessage(getFullDescription(), MSG_CRITICAL, true);
    }
    catch (...) {
    }
}

const String& Exception::getFullDescription() const
{
    if (mFullDesc.empty()) {
        String desc;
        // A size hint that leaves out the file name; the string can still grow.
        desc.reserve(strlen(mTypeName) + mDescription.size() + mSource.size() + 32);
        desc += mTypeName;
        desc += ": ";
        desc += mDescription;
        desc += " in ";
        desc += mSource;
        if (mLine > 0) {
            desc += " at ";
            desc += mFile;
            desc += " (line ";
            desc += std::to_string(mLine);
            desc += ")";
        }
        mFullDesc = std::move(desc);
    }
    return mFullDesc;
}

const char* Exception::what() const noexcept
{
    try {
        return getFullDescription().c_str();
    }
    catch (...) {
        // Building the text can run out of memory; the description already exists and needs no
        // allocation.
        return mDescription.c_str();
    }
}

IOException::~IOException() noexcept = default;
InvalidStateException::~InvalidStateException() noexcept = default;
InvalidParametersException::~InvalidParametersException() noexcept = default;
RenderingAPIException::~RenderingAPIException() noexcept = default;
ItemIdentityException::~ItemIdentityException() noexcept = default;
FileNotFoundException::~FileNotFoundException() noexcept = default;
InternalErrorException::~InternalErrorException() noexcept = default;
RuntimeAssertionException::~RuntimeAssertionException() noexcept = default;
UnimplementedException::~UnimplementedException() noexcept = default;
InvalidCallException::~InvalidCallException() noexcept = default;

void ExceptionFactory::throwException(int code, const String& desc, const String& src, const char* file, long line)
{
    typedef std::integral_constant<int, Exception::EXC_WRITE_FAILED> WriteFailed;
    // A throw uses the static type of its operand, so each class needs its own statement to be
    // caught as itself. The integral_constant argument selects the create function at compile
    // time.
    switch (code) {
    case Exception::EXC_WRITE_FAILED:
        throw create(WriteFailed(), desc, src, file, line);
    case Exception::EXC_INVALID_STATE:
        throw create(std::integral_constant<int, Exception::EXC_INVALID_STATE>(), desc, src, file, line);
    case Exception::EXC_INVALID_PARAMETERS:
        throw create(std::integral_constant<int, Exception::EXC_INVALID_PARAMETERS>(), desc, src, file, line);
    case Exception::EXC_RENDERING_API:
        throw create(std::integral_constant<int, Exception::EXC_RENDERING_API>(), desc, src, file, line);
    case Exception::EXC_ITEM_IDENTITY:
        throw create(std::integral_constant<int, Exception::EXC_ITEM_IDENTITY>(), desc, src, file, line);
    case Exception::EXC_FILE_NOT_FOUND:
        throw create(std::integral_constant<int, Exception::EXC_FILE_NOT_FOUND>(), desc, src, file, line);
    case Exception::EXC_INTERNAL_ERROR:
        throw create(std::integral_constant<int, Exception::EXC_INTERNAL_ERROR>(), desc, src, file, line);
    case Exception::EXC_ASSERTION_FAILED:
        throw create(std::integral_constant<int, Exception::EXC_ASSERTION_FAILED>(), desc, src, file, line);
    case Exception::EXC_NOT_IMPLEMENTED:
        throw create(std::integral_constant<int, Exception::EXC_NOT_IMPLEMENTED>(), desc, src, file, line);
    case Exception::EXC_INVALID_CALL:
        throw create(std::integral_constant<int, Exception::EXC_INVALID_CALL>(), desc, src, file, line);
    default:
        // An unlisted code gives a plain Exception, which handlers for the derived classes do not
        // catch.
        throw Exception(code, desc, src, "Exception", file, line);
    }
}

namespace Detail {

// Reduces a signature to its qualified name: "const String& Foo<int>::bar(int) const" is first cut
// to "const String& Foo::bar", then to "Foo::bar". A null signature gives an empty string.
String qualifiedFunctionName(const char* signature)
{
    if (!signature)
        return String();
    const String sig(signature);
    static const char* const opChars = "<>=!+-*/%^&|~[],";

    // Copy the signature up to its parameter list (the first '(' outside template brackets), leaving out
    // template arguments; operator names like "operator<" or "operator()" are copied whole.
    String name;
    name.reserve(sig.size());
    int depth = 0;
    for (size_t i = 0; i < sig.size(); ++i) {
        const char c = sig[i];
        // The character after "operator" must not continue an identifier, so a name such as
        // "operators" is copied as ordinary text.
        if (depth == 0 && sig.compare(i, 8, "operator") == 0 &&
            (i + 8 >= sig.size() || !(isalnum(static_cast<unsigned char>(sig[i + 8])) || sig[i + 8] == '_'))) {
            size_t j = i + 8;
            while (j < sig.size() && sig[j] == ' ')
                ++j;
            // Taken whole, so that the next '(' is the one opening the parameter list.
            if (sig.compare(j, 2, "()") == 0)
                j += 2;
            else
                while (j < sig.size() && strchr(opChars, sig[j]))
                    ++j;
            name.append(sig, i, j - i);
            // The loop's own increment then lands on j, the first character not yet copied.
            i = j - 1;
            continue;
        }
        if (c == '<')
            ++depth;
        else if (c == '>')
            depth = depth > 0 ? depth - 1 : 0;
        else if (depth == 0) {
            if (c == '(')
                break;
            name += c;
        }
    }

    // Whatever precedes the last blank outside an operator name is the return type.
    size_t nameStart = 0;
    // Blanks from "operator" on belong to the name: in "Foo::operator bool" a search of the whole
    // text would leave just "bool".
    const size_t op = name.rfind("operator");
    const size_t searchEnd = op == String::npos ? name.size() : op;
    const size_t blank = name.find_last_of(' ', searchEnd == 0 ? 0 : searchEnd - 1);
    if (blank != String::npos && blank < searchEnd)
        nameStart = blank + 1;
    // Removes a pointer or reference sign written against the name, as in "char *Foo::name".
    while (nameStart < name.size() && (name[nameStart] == '*' || name[nameStart] == '&'))
        ++nameStart;
    return name.substr(nameStart);
}

void throwAssertion(const String& message, const char* signature, const char* file, long line)
{
    throw RuntimeAssertionException(
        Exception::EXC_ASSERTION_FAILED, message, qualifiedFunctionName(signature), file, line);
}

} // namespace Detail
} // namespace Vesk
