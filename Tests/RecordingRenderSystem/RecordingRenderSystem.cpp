/*
 * Stands in for a graphics device: calls from the engine are written to a CallLog as a slot name
 * and text arguments, so that a test can check what was asked for and in which order. Many
 * overrides then pass the call on to RenderSystem, which keeps the shared state, while others end
 * at the record. Windows and textures hold their pixels in a SystemMemorySurface, which a colour
 * clear fills through the active viewport and which can be copied out again. Windows, textures,
 * multi-targets and depth buffers write to the log they were given, some of them even from their
 * destructors, so it must outlive them.
 */
#include "RecordingRenderSystem.h"

#include <VeskException.h>
#include <VeskHardwareOcclusionQuery.h>
#include <VeskLogManager.h>
#include <VeskRenderOperation.h>
#include <VeskRenderTarget.h>
#include <VeskStringConverter.h>
#include <VeskStringUtil.h>
#include <VeskVertexIndexData.h>
#include <VeskViewport.h>

#include <algorithm>
#include <cstring>

using namespace Vesk;

namespace VeskTest {

const char* const RecordingRenderSystem::NAME = "Recording Render System";

namespace {

// Arguments as text. Engine objects are named by what identifies them to a reader of the record.
std::string recArg(bool v)
{
    // A pointer type without an overload of its own would convert to bool and end up here, so
    // callers have to turn such an argument into text themselves, as _setTextureCoordCalculation
    // does with its frustum.
    return v ? "true" : "false";
}
std::string recArg(int v)
{
    return std::to_string(v);
}
std::string recArg(unsigned int v)
{
    return std::to_string(v);
}
// Callers cast size_t to unsigned long to reach this overload. On platforms where size_t is a
// different type, such as 64-bit Windows, the uncast call would be ambiguous between the integer
// overloads.
std::string recArg(unsigned long v)
{
    return std::to_string(v);
}
std::string recArg(unsigned short v)
{
    return std::to_string(v);
}
std::string recArg(unsigned char v)
{
    // Written as a number, so 65 appears as "65" and not as the letter A.
    return std::to_string(static_cast<unsigned int>(v));
}
std::string recArg(float v)
{
    return StringConverter::toString(v);
}
std::string recArg(const ColourValue& v)
{
    return StringConverter::toString(v);
}
std::string recArg(const Matrix4& v)
{
    // One word for the identity lets a test match the line without spelling out sixteen numbers.
    return v == Matrix4::IDENTITY ? "identity" : StringConverter::toString(v);
}
std::string recArg(const Vector3& v)
{
    return StringConverter::toString(v);
}
std::string recArg(const TexturePtr& v)
{
    // The record tells whether a texture was given, not which one; two different textures leave
    // the same text.
    return v ? "texture" : "null";
}
std::string recArg(const RenderTarget* v)
{
    return v ? v->getName() : "null";
}
std::string recArg(const Viewport* v)
{
    // The target's name followed by the Z order: a viewport of order 2 on "main" reads "main#2". A
    // viewport that is not null must have a target.
    return v ? v->getTarget()->getName() + "#" + std::to_string(v->getZOrder()) : "null";
}
std::string recArg(const UVWAddressingMode& v)
{
    // The three modes appear as their enum numbers in the order u/v/w.
    return std::to_string(v.u) + "/" + std::to_string(v.v) + "/" + std::to_string(v.w);
}
std::string recArg(const LayerBlendModeEx& v)
{
    // Covers the blend type, the operation and the two sources. Modes that differ in something
    // else look the same in the record.
    return std::string(v.blendType == LBT_COLOUR ? "colour" : "alpha") + ":" + std::to_string(v.operation) + ":" +
        std::to_string(v.source1) + ":" + std::to_string(v.source2);
}
// Enums are recorded by number, so expected lines in tests depend on the enum's values: inserting
// an enumerator in the middle changes them.
template <typename E> std::string recEnum(E v)
{
    return std::to_string(static_cast<int>(v));
}

// The pointer form of the singleton lets a render system be used without a log manager; the
// message is then dropped.
void logRecordingMessage(const String& text, LogMessageLevel level = MSG_NORMAL)
{
    if (LogManager* lm = LogManager::getSingletonPtr())
        lm->logMessage(text, level);
}

// The value is not compared with the possible ones here; checkOptionValues does that later.
ConfigOption recordingOption(const String& name, const String& value, const StringVector& possible)
{
    ConfigOption option;
    option.name = name;
    option.currentValue = value;
    option.possibleValues = possible;
    option.immutable = false;
    return option;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// CallLog

std::string RecordedCall::toString() const
{
    // Gives "slot(a, b)", or "slot()" for a call without arguments. The separator goes before each
    // argument but the first, and the arguments are not quoted or escaped.
    std::string text = slot + "(";
    for (size_t i = 0; i < args.size(); ++i)
        text += (i ? ", " : "") + args[i];
    return text + ")";
}

// The lock keeps appends from several threads apart. Their order in the log is the order in which
// the threads obtained it.
void CallLog::record(const std::string& slot, std::vector<std::string> args)
{
    std::lock_guard<std::mutex> lock(mMutex);
    // The arguments were taken by value, so they can be moved into the entry without a second
    // copy.
    mCalls.push_back(RecordedCall{slot, std::move(args)});
}

std::vector<std::string> CallLog::lines() const
{
    std::vector<std::string> out;
    for (const RecordedCall& call : mCalls)
        out.push_back(call.toString());
    return out;
}

// Wraps the one name in a list explicitly, which selects the overload below.
std::vector<std::string> CallLog::linesOf(const std::string& slot) const
{
    return linesOf(std::vector<std::string>{slot});
}

// The lines keep the order of the calls, not that of the names asked for, so a test can check how
// different slots interleave. A name listed twice does not repeat lines, and an empty list yields
// none.
std::vector<std::string> CallLog::linesOf(const std::vector<std::string>& slots) const
{
    std::vector<std::string> out;
    for (const RecordedCall& call : mCalls) {
        // The whole name must match: "RenderWindow::create" does not find "makeRenderWindow".
        if (std::find(slots.begin(), slots.end(), call.slot) != slots.end())
            out.push_back(call.toString());
    }
    return out;
}

size_t CallLog::count(const std::string& slot) const
{
    // Gives 0 for a slot that was not called, so a test can also check that something did not
    // happen.
    return static_cast<size_t>(
        std::count_if(mCalls.begin(), mCalls.end(), [&](const RecordedCall& c) { return c.slot == slot; }));
}

// ---------------------------------------------------------------------------------------------------------
// SystemMemorySurface

SystemMemorySurface::SystemMemorySurface(uint32 width, uint32 height, PixelFormat format)
    : mWidth(0), mHeight(0), mFormat(format)
{
    // resize works out the byte count from mFormat, which the initialiser list has already set,
    // and fills in the real size in place of the zeros.
    resize(width, height);
}

// The old picture is not kept: assign sets every byte to zero even if the size is unchanged. An
// 800 by 600 surface of a 4-byte format takes 1,920,000 bytes. Pointers into the old pixels may no
// longer hold afterwards.
void SystemMemorySurface::resize(uint32 width, uint32 height)
{
    mWidth = width;
    mHeight = height;
    mPixels.assign(PixelUtil::getMemorySize(width, height, 1, mFormat), 0);
}

// Clips the rectangle to the surface, as setPixel makes no range check of its own. With a width of
// 100, left = -10 and width = 30 fill x from 0 to 19.
void SystemMemorySurface::fill(int left, int top, int width, int height, const ColourValue& colour)
{
    const int x0 = std::max(left, 0);
    const int y0 = std::max(top, 0);
    // The right and bottom edges are exclusive. The size is cast to int so that the comparison
    // stays signed and a rectangle ending left of the surface gives a negative edge and an empty
    // loop.
    const int x1 = std::min(left + width, static_cast<int>(mWidth));
    const int y1 = std::min(top + height, static_cast<int>(mHeight));
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x)
            setPixel(static_cast<uint32>(x), static_cast<uint32>(y), colour);
    }
}

void SystemMemorySurface::setPixel(uint32 x, uint32 y, const ColourValue& colour)
{
    // The box is a view onto the vector's memory and owns nothing. It is built anew for each call,
    // because resize can move that memory.
    PixelBox box(mWidth, mHeight, 1, mFormat, mPixels.data());
    box.setColourAt(colour, x, y, 0);
}

ColourValue SystemMemorySurface::getPixel(uint32 x, uint32 y) const
{
    // PixelBox wants a writable pointer, hence the const_cast; this method just reads through it.
    PixelBox box(mWidth, mHeight, 1, mFormat, const_cast<uchar*>(mPixels.data()));
    return box.getColourAt(x, y, 0);
}

void SystemMemorySurface::copyTo(const Box& src, const PixelBox& dst) const
{
    const PixelBox whole(mWidth, mHeight, 1, mFormat, const_cast<uchar*>(mPixels.data()));
    // Checked before the part is cut out, since src is given in surface coordinates and may come
    // straight from a test.
    VESK_CHECK(whole.contains(src), "the box to read lies outside the surface");
    // The conversion goes from the surface's format to the one dst describes, so the caller
    // chooses the layout of the result.
    PixelUtil::bulkPixelConversion(whole.getSubVolume(src), dst);
}

// ---------------------------------------------------------------------------------------------------------
// Targets

RecordingRenderWindow::RecordingRenderWindow(CallLog& log) : mLog(log), mSurface(0, 0, PF_A8B8G8R8)
{
}

RecordingRenderWindow::~RecordingRenderWindow()
{
    // Lets a test see when the window is really deleted, as opposed to closed by destroy.
    mLog.record("~RecordingRenderWindow", {mName});
}

void RecordingRenderWindow::create(
    const String& name, unsigned int width, unsigned int height, bool fullScreen, const NameValuePairList*)
{
    // Uses the parameter, as mName still has its earlier value at this point. The last parameter,
    // the extra options, is neither used nor recorded.
    mLog.record("RenderWindow::create", {name, recArg(width), recArg(height), recArg(fullScreen)});
    mName = name;
    mWidth = width;
    mHeight = height;
    // Agrees with the 4-byte pixel format the constructor gives the surface.
    mColourDepth = 32;
    mIsFullScreen = fullScreen;
    mSurface.resize(width, height);
}

void RecordingRenderWindow::destroy()
{
    // Marks the window as closed and frees nothing: the object and its pixels stay until the
    // destructor runs.
    mLog.record("RenderWindow::destroy", {mName});
    mClosed = true;
}

void RecordingRenderWindow::resize(unsigned int width, unsigned int height)
{
    mLog.record("RenderWindow::resize", {mName, recArg(width), recArg(height)});
    mWidth = width;
    mHeight = height;
    // The new surface starts out zeroed, so a test has to clear or fill it again after a resize.
    mSurface.resize(width, height);
    // Viewports work out their pixel rectangle from the target's size, so they are updated after
    // mWidth and mHeight have changed. Before that they would keep the old rectangle.
    for (auto& entry : mViewportList)
        entry.second->_updateDimensions();
}

void RecordingRenderWindow::reposition(int left, int top)
{
    mLog.record("RenderWindow::reposition", {mName, recArg(left), recArg(top)});
    mLeft = left;
    mTop = top;
}

void RecordingRenderWindow::swapBuffers()
{
    // There is a single surface and so nothing to exchange; the pixels stay readable after a swap.
    mLog.record("RenderTarget::swapBuffers", {mName});
}

void RecordingRenderWindow::copyContentsToMemory(const Box& src, const PixelBox& dst, FrameBuffer buffer)
{
    // The buffer choice goes into the record but does not affect the copy, as front and back are
    // the same surface here. The line is written before the copy, so a read that fails its range
    // check is recorded too.
    mLog.record("RenderTarget::copyContentsToMemory", {mName, recEnum(buffer)});
    mSurface.copyTo(src, dst);
}

void RecordingRenderWindow::useTimer(Timer* timer)
{
    // The timer is stored first so that resetStatistics already finds the new one.
    mTimer = timer;
    resetStatistics();
}

RecordingRenderTexture::RecordingRenderTexture(
    CallLog& log, const String& name, uint32 width, uint32 height, PixelFormat format)
    : RenderTexture(nullptr, 0), mLog(log), mSurface(width, height, format)
{
    // The base was built without a pixel buffer, so name, size and depth are not derived from one
    // and have to be set here.
    mName = name;
    mWidth = width;
    mHeight = height;
    // Taken from the pixel format, unlike the fixed 32 of a window: a 16-bit format gives 16.
    mColourDepth = static_cast<uint32>(PixelUtil::getNumElemBits(format));
}

RecordingRenderTexture::~RecordingRenderTexture()
{
    mLog.record("~RecordingRenderTexture", {mName});
}

void RecordingRenderTexture::swapBuffers()
{
    mLog.record("RenderTarget::swapBuffers", {mName});
}

void RecordingRenderTexture::copyContentsToMemory(const Box& src, const PixelBox& dst, FrameBuffer buffer)
{
    // Recorded before the check, so a refused read leaves a line as well. FB_AUTO and FB_FRONT
    // read the surface directly; other values go to the base class first.
    mLog.record("RenderTarget::copyContentsToMemory", {mName, recEnum(buffer)});
    // The engine's check of the frame buffer argument comes first.
    if (buffer != FB_AUTO && buffer != FB_FRONT)
        RenderTexture::copyContentsToMemory(src, dst, buffer);
    mSurface.copyTo(src, dst);
}

void RecordingRenderTexture::useTimer(Timer* timer)
{
    mTimer = timer;
    resetStatistics();
}

RecordingMultiRenderTarget::RecordingMultiRenderTarget(CallLog& log, const String& name)
    : MultiRenderTarget(name), mLog(log)
{
}

void RecordingMultiRenderTarget::bindSurfaceImpl(size_t attachment, RenderTexture* target)
{
    mLog.record("MultiRenderTarget::bindSurfaceImpl",
        {mName, recArg(static_cast<unsigned long>(attachment)), recArg(static_cast<const RenderTarget*>(target))});
    // The multi-target takes the size of the surface bound last. A null target is recorded and
    // leaves the size alone.
    if (target) {
        mWidth = target->getWidth();
        mHeight = target->getHeight();
    }
}

void RecordingMultiRenderTarget::unbindSurfaceImpl(size_t attachment)
{
    // The size from the last bind stays, even when the last surface goes.
    mLog.record("MultiRenderTarget::unbindSurfaceImpl", {mName, recArg(static_cast<unsigned long>(attachment))});
}

RecordingDepthBuffer::RecordingDepthBuffer(
    CallLog& log, const String& name, uint16 poolId, uint32 width, uint32 height, uint32 fsaa, bool manual)
    : DepthBuffer(poolId, 24, width, height, fsaa, "", manual), mLog(log), mName(name)
{
}

RecordingDepthBuffer::~RecordingDepthBuffer()
{
    // The name given at construction identifies the buffer here, so a test can tell which of
    // several was released.
    mLog.record("~RecordingDepthBuffer", {mName});
}

// ---------------------------------------------------------------------------------------------------------
// RecordingRenderSystem

RecordingRenderSystem::RecordingRenderSystem(const String& name) : mName(name)
{
    initOptions();
}

// A system that was already shut down by its test therefore has "shutdown" in the log more than
// once.
RecordingRenderSystem::~RecordingRenderSystem()
{
    // The base destructor can only release the base state; what this class adds to shutdown runs here.
    shutdown();
}

void RecordingRenderSystem::initOptions()
{
    // Each default must be among its possible values, or checkOptionValues would reject an
    // untouched table. The map key repeats the option's name, and setOptionValue looks options up
    // by that key.
    mOptions["Full Screen"] = recordingOption("Full Screen", "No", {"No", "Yes"});
    mOptions["Video Mode"] = recordingOption("Video Mode", "800 x 600", {"640 x 480", "800 x 600", "1024 x 768"});
    mOptions["VSync"] = recordingOption("VSync", "No", {"No", "Yes"});
}

RecordingRenderTexture* RecordingRenderSystem::createRenderTexture(
    const String& name, uint32 width, uint32 height, PixelFormat format)
{
    auto* texture = new RecordingRenderTexture(mLog, name, width, height, format);
    // Attached under the name set in the constructor, so the texture can later be found and
    // destroyed by name like other targets.
    attachRenderTarget(*texture);
    return texture;
}

RecordingDepthBuffer* RecordingRenderSystem::createManualDepthBuffer(
    const String& name, uint16 poolId, uint32 width, uint32 height, uint32 fsaa)
{
    // The buffer is not entered in a pool here. Until the caller hands it to addToDepthBufferPool
    // or deletes it, the returned pointer is what holds it.
    return new RecordingDepthBuffer(mLog, name, poolId, width, height, fsaa, true);
}

void RecordingRenderSystem::addToDepthBufferPool(DepthBuffer* buffer)
{
    // The index operator creates the pool on its first use, so new pool ids need no preparation.
    mDepthBufferPool[buffer->getPoolId()].push_back(buffer);
}

// Finds the pixels behind the active viewport. The result is null without a viewport and also for
// targets that have no surface of their own, such as a multi-target, so callers have to test it. A
// null target passes through both casts, which give null for null.
SystemMemorySurface* RecordingRenderSystem::currentSurface()
{
    RenderTarget* target = mActiveViewport ? mActiveViewport->getTarget() : nullptr;
    if (auto* window = dynamic_cast<RecordingRenderWindow*>(target))
        return &window->surface();
    if (auto* texture = dynamic_cast<RecordingRenderTexture*>(target))
        return &texture->surface();
    return nullptr;
}

ConfigOptionMap& RecordingRenderSystem::getOptionTable()
{
    mLog.record("getOptionTable");
    // Hands out the live table: a change made through the reference takes effect without a
    // setOptionValue line in the log.
    return mOptions;
}

void RecordingRenderSystem::setOptionValue(const String& name, const String& value)
{
    mLog.record("setOptionValue", {name, value});
    // find rather than the index operator, which would add an empty option under an unknown name.
    // The unknown name is recorded, warned about and otherwise ignored.
    auto it = mOptions.find(name);
    if (it == mOptions.end()) {
        logRecordingMessage("RecordingRenderSystem: no option named '" + name + "'", MSG_WARNING);
        return;
    }
    // Any text is accepted here; an impossible value is reported by checkOptionValues.
    it->second.currentValue = value;
}

void RecordingRenderSystem::destroyHardwareOcclusionQuery(HardwareOcclusionQuery* hq)
{
    mLog.record("destroyHardwareOcclusionQuery");
    RenderSystem::destroyHardwareOcclusionQuery(hq);
}

// Returns the text for the first option whose value is not in its list, for example "'Maybe' is
// not a possible value of VSync", and an empty string when all are fine. Further wrong options
// show up after the first has been corrected.
String RecordingRenderSystem::checkOptionValues()
{
    mLog.record("checkOptionValues");
    for (const auto& entry : mOptions) {
        const ConfigOption& option = entry.second;
        if (std::find(option.possibleValues.begin(), option.possibleValues.end(), option.currentValue) ==
            option.possibleValues.end())
            return "'" + option.currentValue + "' is not a possible value of " + option.name;
    }
    return String();
}

RenderWindow* RecordingRenderSystem::_initialise(bool autoCreateWindow, const String& windowTitle)
{
    mLog.record("_initialise", {recArg(autoCreateWindow), windowTitle});
    // The base initialises first; the capabilities are then built on top of that state.
    RenderSystem::_initialise(autoCreateWindow, windowTitle);

    RenderSystemCapabilities* caps = _newRenderSystemCapabilities();
    caps->setCapability(RSC_VERTEX_PROGRAM);
    caps->setCapability(RSC_FRAGMENT_PROGRAM);
    caps->setCapability(RSC_HWSTENCIL);
    caps->setCapability(RSC_USER_CLIP_PLANES);
    caps->setNumTextureUnits(16);
    caps->setStencilBufferBitDepth(8);
    caps->setDeviceName("System memory");
    // The test's hook runs after the defaults, so it can take back what was set above, and before
    // the event, so that listeners see the final capabilities.
    if (mCapabilitySetup)
        mCapabilitySetup(*caps);
    fireEvent("RenderSystemCapabilitiesCreated");

    // Both cases return null with the capabilities already in place. mRefuseAutoWindow plays a
    // render system that was asked for a window and made none.
    if (!autoCreateWindow || mRefuseAutoWindow)
        return nullptr;
    // "W x H" of the video mode option.
    const StringVector mode = StringUtil::split(mOptions["Video Mode"].currentValue, " x");
    // "1024 x 768" splits into "1024" and "768". A text that does not give two parts falls back to
    // 800 by 600 instead of failing.
    const unsigned int width = mode.size() == 2 ? StringConverter::parseUnsignedInt(mode[0]) : 800;
    const unsigned int height = mode.size() == 2 ? StringConverter::parseUnsignedInt(mode[1]) : 600;
    const bool fullScreen = mOptions["Full Screen"].currentValue == "Yes";
    // Goes straight to makeRenderWindow, so an automatic window leaves no "_createRenderWindows"
    // line.
    return makeRenderWindow(windowTitle, width, height, fullScreen, nullptr);
}

bool RecordingRenderSystem::isStaticBufferLockable() const
{
    // Recorded although it is a query, so asking changes the log even from a const method.
    mLog.record("isStaticBufferLockable");
    return RenderSystem::isStaticBufferLockable();
}

void RecordingRenderSystem::shutdown()
{
    // Written before the base class runs, so whatever the shutdown releases is logged after this
    // line.
    mLog.record("shutdown");
    RenderSystem::shutdown();
}

void RecordingRenderSystem::setAmbientLight(float r, float g, float b)
{
    // Like the other setters that stop at the record, this keeps no state and has no effect on the
    // pixels; a test reads the values back from the log.
    mLog.record("setAmbientLight", {recArg(r), recArg(g), recArg(b)});
}

void RecordingRenderSystem::setShadingType(ShadeOptions so)
{
    mLog.record("setShadingType", {recEnum(so)});
}

void RecordingRenderSystem::setLightingEnabled(bool enabled)
{
    mLog.record("setLightingEnabled", {recArg(enabled)});
}

RenderWindow* RecordingRenderSystem::makeRenderWindow(
    const String& name, unsigned int width, unsigned int height, bool fullScreen, const NameValuePairList* miscParams)
{
    mLog.record("makeRenderWindow", {name, recArg(width), recArg(height), recArg(fullScreen)});
    // The checks every render system makes before creating windows.
    RenderWindowDescriptionList descriptions(1);
    // A single window is described as a list of one, since the base class checks whole lists.
    descriptions[0].name = name;
    descriptions[0].width = width;
    descriptions[0].height = height;
    descriptions[0].useFullScreen = fullScreen;
    RenderWindowList none;
    // The base version is named explicitly. A plain call would reach the override below, which
    // calls makeRenderWindow again and would never end. The empty list only serves as the output
    // argument.
    RenderSystem::_createRenderWindows(descriptions, none);

    auto* window = new RecordingRenderWindow(mLog);
    // create sets name and size, so it must come before attachRenderTarget, which registers the
    // finished window.
    window->create(name, width, height, fullScreen, miscParams);
    attachRenderTarget(*window);
    return window;
}

bool RecordingRenderSystem::_createRenderWindows(
    const RenderWindowDescriptionList& renderWindowDescriptions, RenderWindowList& createdWindows)
{
    mLog.record("_createRenderWindows", {recArg(static_cast<unsigned long>(renderWindowDescriptions.size()))});
    // The list as a whole goes through the base checks before the first window is made; if they
    // return false, nothing is created.
    if (!RenderSystem::_createRenderWindows(renderWindowDescriptions, createdWindows))
        return false;
    for (const RenderWindowDescription& desc : renderWindowDescriptions) {
        // Each window passes the single-window checks again and leaves its own lines, so two
        // descriptions give one "_createRenderWindows" followed by two "makeRenderWindow" entries.
        // Windows are appended, and those already in the list stay.
        createdWindows.push_back(
            makeRenderWindow(desc.name, desc.width, desc.height, desc.useFullScreen, &desc.miscParams));
    }
    return true;
}

MultiRenderTarget* RecordingRenderSystem::makeMultiRenderTarget(const String& name)
{
    mLog.record("makeMultiRenderTarget", {name});
    auto* mrt = new RecordingMultiRenderTarget(mLog, name);
    // Attached by name although it has no surfaces yet; these arrive through bindSurfaceImpl.
    attachRenderTarget(*mrt);
    return mrt;
}

void RecordingRenderSystem::destroyRenderWindow(const String& name)
{
    // The request is written first. If the base class deletes the window, the line of its
    // destructor follows, which shows the test cause and effect in order.
    mLog.record("destroyRenderWindow", {name});
    RenderSystem::destroyRenderWindow(name);
}

void RecordingRenderSystem::destroyRenderTexture(const String& name)
{
    mLog.record("destroyRenderTexture", {name});
    RenderSystem::destroyRenderTexture(name);
}

void RecordingRenderSystem::destroyRenderTarget(const String& name)
{
    mLog.record("destroyRenderTarget", {name});
    RenderSystem::destroyRenderTarget(name);
}

RenderTarget* RecordingRenderSystem::detachRenderTarget(const String& name)
{
    // Tells a target that was taken out of the system from one that was destroyed; the pointer
    // returned by the base class goes to the caller.
    mLog.record("detachRenderTarget", {name});
    return RenderSystem::detachRenderTarget(name);
}

void RecordingRenderSystem::_useLights(const LightList&, unsigned short limit)
{
    // The lights themselves are not recorded, just the limit that came with them.
    mLog.record("_useLights", {recArg(limit)});
}

bool RecordingRenderSystem::areFixedFunctionLightsInViewSpace() const
{
    mLog.record("areFixedFunctionLightsInViewSpace");
    return RenderSystem::areFixedFunctionLightsInViewSpace();
}

void RecordingRenderSystem::_setWorldMatrix(const Matrix4& m)
{
    mLog.record("_setWorldMatrix", {recArg(m)});
}

void RecordingRenderSystem::_setViewMatrix(const Matrix4& m)
{
    mLog.record("_setViewMatrix", {recArg(m)});
}

void RecordingRenderSystem::_setProjectionMatrix(const Matrix4& m)
{
    mLog.record("_setProjectionMatrix", {recArg(m)});
}

void RecordingRenderSystem::_setTextureUnitSettings(size_t texUnit, TextureUnitState& tl)
{
    // Calls that the base class makes back into this class while applying the unit appear after
    // this line, so the log reads from the broad call to the detailed ones.
    mLog.record("_setTextureUnitSettings", {recArg(static_cast<unsigned long>(texUnit))});
    RenderSystem::_setTextureUnitSettings(texUnit, tl);
}

void RecordingRenderSystem::_setBindingType(TextureBindingType bindingType)
{
    mLog.record("_setBindingType", {recEnum(bindingType)});
}

void RecordingRenderSystem::_disableTextureUnit(size_t texUnit)
{
    mLog.record("_disableTextureUnit", {recArg(static_cast<unsigned long>(texUnit))});
    RenderSystem::_disableTextureUnit(texUnit);
}

void RecordingRenderSystem::_disableTextureUnitsFrom(size_t texUnit)
{
    mLog.record("_disableTextureUnitsFrom", {recArg(static_cast<unsigned long>(texUnit))});
    RenderSystem::_disableTextureUnitsFrom(texUnit);
}

void RecordingRenderSystem::_setSurfaceParams(const ColourValue& ambient, const ColourValue& diffuse,
    const ColourValue& specular, const ColourValue& emissive, Real shininess, TrackVertexColourType tracking)
{
    mLog.record("_setSurfaceParams",
        {recArg(ambient), recArg(diffuse), recArg(specular), recArg(emissive), recArg(shininess), recArg(tracking)});
}

void RecordingRenderSystem::_setPointSpritesEnabled(bool enabled)
{
    mLog.record("_setPointSpritesEnabled", {recArg(enabled)});
}

void RecordingRenderSystem::_setPointParameters(
    Real size, bool attenuationEnabled, Real constant, Real linear, Real quadratic, Real minSize, Real maxSize)
{
    mLog.record("_setPointParameters",
        {recArg(size), recArg(attenuationEnabled), recArg(constant), recArg(linear), recArg(quadratic), recArg(minSize),
            recArg(maxSize)});
}

void RecordingRenderSystem::_setLineWidth(float width)
{
    mLog.record("_setLineWidth", {recArg(width)});
}

void RecordingRenderSystem::_bindUnitTexture(size_t unit, bool enabled, const TexturePtr& texPtr)
{
    // The texture is reduced to "texture" or "null", so a test can tell an empty unit from a
    // filled one but has to identify the texture in another way.
    mLog.record("_bindUnitTexture", {recArg(static_cast<unsigned long>(unit)), recArg(enabled), recArg(texPtr)});
}

void RecordingRenderSystem::_setVertexTexture(size_t unit, const TexturePtr& tex)
{
    mLog.record("_setVertexTexture", {recArg(static_cast<unsigned long>(unit)), recArg(tex)});
}

void RecordingRenderSystem::_setTextureCoordSet(size_t unit, size_t index)
{
    mLog.record(
        "_setTextureCoordSet", {recArg(static_cast<unsigned long>(unit)), recArg(static_cast<unsigned long>(index))});
}

void RecordingRenderSystem::_setTextureCoordCalculation(size_t unit, TexCoordCalcMethod m, const Frustum* frustum)
{
    // The frustum is turned into a word here, because the pointer has no recArg overload.
    mLog.record("_setTextureCoordCalculation",
        {recArg(static_cast<unsigned long>(unit)), recEnum(m), frustum ? "frustum" : "null"});
}

void RecordingRenderSystem::_setTextureBlendMode(size_t unit, const LayerBlendModeEx& bm)
{
    mLog.record("_setTextureBlendMode", {recArg(static_cast<unsigned long>(unit)), recArg(bm)});
}

void RecordingRenderSystem::_setTextureUnitFiltering(
    size_t unit, FilterOptions minFilter, FilterOptions magFilter, FilterOptions mipFilter)
{
    // One line holds the three filters in the order min, mag, mip. _bindUnitFilter has its own
    // slot for a single filter type, so a test should choose the level it means to check.
    mLog.record("_setTextureUnitFiltering",
        {recArg(static_cast<unsigned long>(unit)), recEnum(minFilter), recEnum(magFilter), recEnum(mipFilter)});
    RenderSystem::_setTextureUnitFiltering(unit, minFilter, magFilter, mipFilter);
}

void RecordingRenderSystem::_bindUnitFilter(size_t unit, FilterType ftype, FilterOptions filter)
{
    mLog.record("_bindUnitFilter", {recArg(static_cast<unsigned long>(unit)), recEnum(ftype), recEnum(filter)});
}

void RecordingRenderSystem::_bindUnitCompareEnabled(size_t unit, bool compare)
{
    mLog.record("_bindUnitCompareEnabled", {recArg(static_cast<unsigned long>(unit)), recArg(compare)});
}

void RecordingRenderSystem::_bindUnitCompareFunction(size_t unit, CompareFunction function)
{
    mLog.record("_bindUnitCompareFunction", {recArg(static_cast<unsigned long>(unit)), recEnum(function)});
}

void RecordingRenderSystem::_bindUnitAnisotropy(size_t unit, unsigned int maxAnisotropy)
{
    mLog.record("_bindUnitAnisotropy", {recArg(static_cast<unsigned long>(unit)), recArg(maxAnisotropy)});
}

void RecordingRenderSystem::_bindUnitAddressing(size_t unit, const UVWAddressingMode& uvw)
{
    mLog.record("_bindUnitAddressing", {recArg(static_cast<unsigned long>(unit)), recArg(uvw)});
}

void RecordingRenderSystem::_bindUnitBorderColour(size_t unit, const ColourValue& colour)
{
    mLog.record("_bindUnitBorderColour", {recArg(static_cast<unsigned long>(unit)), recArg(colour)});
}

void RecordingRenderSystem::_bindUnitMipmapBias(size_t unit, float bias)
{
    mLog.record("_bindUnitMipmapBias", {recArg(static_cast<unsigned long>(unit)), recArg(bias)});
}

void RecordingRenderSystem::_setTextureMatrix(size_t unit, const Matrix4& xform)
{
    mLog.record("_setTextureMatrix", {recArg(static_cast<unsigned long>(unit)), recArg(xform)});
}

void RecordingRenderSystem::_applySceneBlend(
    SceneBlendFactor sourceFactor, SceneBlendFactor destFactor, SceneBlendOperation op)
{
    mLog.record("_applySceneBlend", {recEnum(sourceFactor), recEnum(destFactor), recEnum(op)});
}

void RecordingRenderSystem::_applyAlphaReject(CompareFunction func, unsigned char value, bool alphaToCoverage)
{
    // The reference value appears as a plain number from 0 to 255.
    mLog.record("_applyAlphaReject", {recEnum(func), recArg(value), recArg(alphaToCoverage)});
}

void RecordingRenderSystem::_setTextureProjectionRelativeTo(bool enabled, const Vector3& pos)
{
    mLog.record("_setTextureProjectionRelativeTo", {recArg(enabled), recArg(pos)});
    RenderSystem::_setTextureProjectionRelativeTo(enabled, pos);
}

DepthBuffer* RecordingRenderSystem::_makeDepthBufferFor(RenderTarget* renderTarget)
{
    mLog.record("_makeDepthBufferFor", {recArg(renderTarget)});
    // Plays a device that cannot supply a depth buffer. The request has been recorded, but the
    // name counter does not move.
    if (mDepthBufferPolicy == DEPTH_NONE)
        return nullptr;
    // Under DEPTH_TOO_SMALL the buffer is one pixel short each way, 799 by 599 for an 800 by 600
    // target, so it cannot cover the target.
    const uint32 shrink = mDepthBufferPolicy == DEPTH_TOO_SMALL ? 1 : 0;
    // Counting starts at 1, so the first buffer made is "depth1". The names let a test match a
    // "~RecordingDepthBuffer" line to its creation.
    const String name = "depth" + std::to_string(++mDepthBuffersMade);
    // The pool is the render system's to set (setDepthBufferFor); 0 until then.
    return new RecordingDepthBuffer(mLog, name, 0, renderTarget->getWidth() - shrink,
        renderTarget->getHeight() - shrink, renderTarget->getFSAA(), false);
}

void RecordingRenderSystem::_openFrame()
{
    // The frame calls are recorded without a check that they come in pairs; a test that cares
    // compares the lines.
    mLog.record("_openFrame");
}

RenderSystemContext* RecordingRenderSystem::_pauseFrame()
{
    mLog.record("_pauseFrame");
    // The context comes from the base class, and _resumeFrame hands it back there unread.
    return RenderSystem::_pauseFrame();
}

void RecordingRenderSystem::_resumeFrame(RenderSystemContext* context)
{
    mLog.record("_resumeFrame");
    RenderSystem::_resumeFrame(context);
}

void RecordingRenderSystem::_closeFrame()
{
    mLog.record("_closeFrame");
}

void RecordingRenderSystem::_applyViewport(Viewport* vp)
{
    mLog.record("_applyViewport", {recArg(vp)});
    // Viewport and target change together, and a null viewport clears both. They are set before
    // the depth buffer is requested, so the system is already in its new state if that request
    // calls back. clearTargetBuffers and currentSurface depend on this viewport.
    mActiveViewport = vp;
    mActiveRenderTarget = vp ? vp->getTarget() : nullptr;
    // As a device would: a target gets its depth buffer when it is first rendered into.
    if (mActiveRenderTarget && !mActiveRenderTarget->getDepthBuffer())
        setDepthBufferFor(mActiveRenderTarget);
}

Viewport* RecordingRenderSystem::_getViewport()
{
    // Not recorded, so a test can ask for the viewport without adding to the log it is about to
    // check.
    return RenderSystem::_getViewport();
}

void RecordingRenderSystem::_applyCullingMode(CullingMode mode)
{
    mLog.record("_applyCullingMode", {recEnum(mode)});
    // Kept as well as recorded, since this override does not pass the mode on to the base class,
    // where _getCullingMode gets its answer.
    mCullingMode = mode;
}

CullingMode RecordingRenderSystem::_getCullingMode() const
{
    return RenderSystem::_getCullingMode();
}

void RecordingRenderSystem::_applyDepthState(bool depthTest, bool depthWrite, CompareFunction depthFunction)
{
    // The combined call and the three single ones below have separate slots. A test that follows
    // the depth state should pass all four names to linesOf, which keeps them in call order.
    mLog.record("_applyDepthState", {recArg(depthTest), recArg(depthWrite), recEnum(depthFunction)});
}

void RecordingRenderSystem::_applyDepthCheck(bool enabled)
{
    mLog.record("_applyDepthCheck", {recArg(enabled)});
}

void RecordingRenderSystem::_applyDepthWrite(bool enabled)
{
    mLog.record("_applyDepthWrite", {recArg(enabled)});
}

void RecordingRenderSystem::_applyDepthFunction(CompareFunction func)
{
    mLog.record("_applyDepthFunction", {recEnum(func)});
}

void RecordingRenderSystem::_applyColourWrite(bool red, bool green, bool blue, bool alpha)
{
    mLog.record("_applyColourWrite", {recArg(red), recArg(green), recArg(blue), recArg(alpha)});
}

void RecordingRenderSystem::_applyDepthBias(float constantBias, float slopeScaleBias)
{
    // The constant part comes first and the slope part second, both as given, without scaling to a
    // depth format.
    mLog.record("_applyDepthBias", {recArg(constantBias), recArg(slopeScaleBias)});
}

void RecordingRenderSystem::_setFog(
    FogMode mode, const ColourValue& colour, Real expDensity, Real linearStart, Real linearEnd)
{
    mLog.record("_setFog", {recEnum(mode), recArg(colour), recArg(expDensity), recArg(linearStart), recArg(linearEnd)});
}

void RecordingRenderSystem::_beginGeometryCount()
{
    // Marks in the log where a new count starts; the counting itself is left to the base class.
    mLog.record("_beginGeometryCount");
    RenderSystem::_beginGeometryCount();
}

unsigned int RecordingRenderSystem::_getFaceCount() const
{
    // The three count queries answer from the base class and leave no line, so they can be read
    // between recorded calls.
    return RenderSystem::_getFaceCount();
}

unsigned int RecordingRenderSystem::_getBatchCount() const
{
    return RenderSystem::_getBatchCount();
}

unsigned int RecordingRenderSystem::_getVertexCount() const
{
    return RenderSystem::_getVertexCount();
}

VertexElementType RecordingRenderSystem::getPackedColourType() const
{
    // Comes from a member rather than a constant, so that the colour layout the engine sees can
    // vary between tests.
    return mPackedColourType;
}

void RecordingRenderSystem::_toApiProjection(const Matrix4& matrix, Matrix4& dest, bool forGpuProgram)
{
    mLog.record("_toApiProjection", {recArg(matrix), recArg(forGpuProgram)});
    // The matrix is passed on unchanged, with no conversion of depth range or handedness, so a
    // test can compare the result with the engine's own projection.
    dest = matrix;
}

void RecordingRenderSystem::_applyPolygonMode(PolygonMode level)
{
    mLog.record("_applyPolygonMode", {recEnum(level)});
}

void RecordingRenderSystem::_applyStencilCheck(bool enabled)
{
    mLog.record("_applyStencilCheck", {recArg(enabled)});
}

void RecordingRenderSystem::_applyStencilState(CompareFunction func, uint32 refValue, uint32 compareMask,
    uint32 writeMask, StencilOperation stencilFailOp, StencilOperation depthFailOp, StencilOperation passOp,
    bool twoSidedOperation, bool readBackAsTexture)
{
    // All nine arguments are in the line, operations as numbers and masks in decimal, so a full
    // 32-bit mask reads 4294967295.
    mLog.record("_applyStencilState",
        {recEnum(func), recArg(refValue), recArg(compareMask), recArg(writeMask), recEnum(stencilFailOp),
            recEnum(depthFailOp), recEnum(passOp), recArg(twoSidedOperation), recArg(readBackAsTexture)});
}

void RecordingRenderSystem::setNormaliseNormals(bool normalise)
{
    mLog.record("setNormaliseNormals", {recArg(normalise)});
}

void RecordingRenderSystem::_render(const RenderOperation& op)
{
    // The line holds the operation type, the vertex count, the index count and the instances.
    // Missing vertex data counts as 0, and the index count is 0 unless useIndexes is set, even if
    // index data is present. Three vertices drawn once without indexes thus end in "3, 0, 1".
    mLog.record("_render",
        {recEnum(op.operationType), recArg(op.vertexData ? op.vertexData->numVertices : 0u),
            recArg(op.useIndexes && op.indexData ? op.indexData->numIndexes : 0u), recArg(op.numberOfInstances)});
    // This override draws no pixels; the base class still receives the operation for its own
    // bookkeeping.
    RenderSystem::_render(op);
}

void RecordingRenderSystem::bindGpuProgram(GpuProgram* prg)
{
    // The program is not named in the record; the base class gets it and keeps track of what is
    // bound.
    mLog.record("bindGpuProgram");
    RenderSystem::bindGpuProgram(prg);
}

void RecordingRenderSystem::applyProgramParameters(
    GpuProgramType gptype, const GpuProgramParametersSharedPtr& params, uint16 variabilityMask)
{
    // Tells whether parameters were given and for which kinds of change, not their values. The
    // call ends here, so a test that needs the values has to look at the parameter object.
    mLog.record("applyProgramParameters", {recEnum(gptype), params ? "params" : "null", recArg(variabilityMask)});
}

void RecordingRenderSystem::unbindGpuProgram(GpuProgramType gptype)
{
    mLog.record("unbindGpuProgram", {recEnum(gptype)});
    RenderSystem::unbindGpuProgram(gptype);
}

void RecordingRenderSystem::setClipPlanes(const PlaneList& clipPlanes)
{
    // The planes appear by number alone; the list itself goes on to the base class.
    mLog.record("setClipPlanes", {recArg(static_cast<unsigned long>(clipPlanes.size()))});
    RenderSystem::setClipPlanes(clipPlanes);
}

void RecordingRenderSystem::_updateAllRenderTargets(bool swapBuffers)
{
    // Written ahead of the base call, so the work done for each target is logged between this line
    // and the next top-level call.
    mLog.record("_updateAllRenderTargets", {recArg(swapBuffers)});
    RenderSystem::_updateAllRenderTargets(swapBuffers);
}

void RecordingRenderSystem::_swapAllRenderTargetBuffers()
{
    mLog.record("_swapAllRenderTargetBuffers");
    RenderSystem::_swapAllRenderTargetBuffers();
}

void RecordingRenderSystem::applyScissor(bool enabled, size_t left, size_t top, size_t right, size_t bottom)
{
    // The four values are edges, not a position and a size, so the width is the fourth argument
    // less the second.
    mLog.record("applyScissor",
        {recArg(enabled), recArg(static_cast<unsigned long>(left)), recArg(static_cast<unsigned long>(top)),
            recArg(static_cast<unsigned long>(right)), recArg(static_cast<unsigned long>(bottom))});
}

void RecordingRenderSystem::clearTargetBuffers(
    unsigned int buffers, const ColourValue& colour, Real depth, unsigned short stencil)
{
    mLog.record("clearTargetBuffers", {recArg(buffers), recArg(colour), recArg(depth), recArg(stencil)});
    // Of the three kinds of buffer just colour is carried out, as the surfaces hold no depth or
    // stencil; those values are recorded and no more. Without an active viewport the clear has no
    // area and ends at the record.
    if ((buffers & FBT_COLOUR) && mActiveViewport) {
        if (SystemMemorySurface* surface = currentSurface()) {
            // The area is the viewport's rectangle in pixels, not the whole target: a viewport
            // over the left half leaves the right half as it was. The surface clips what lies
            // outside it.
            surface->fill(mActiveViewport->getActualLeft(), mActiveViewport->getActualTop(),
                mActiveViewport->getActualWidth(), mActiveViewport->getActualHeight(), colour);
        }
    }
}

Real RecordingRenderSystem::texelOffsetHorizontal()
{
    // Zero in both directions means that texels and pixels coincide, so no shift goes into the
    // engine's coordinates.
    return 0.0f;
}

Real RecordingRenderSystem::texelOffsetVertical()
{
    return 0.0f;
}

Real RecordingRenderSystem::depthInputMaximum()
{
    return 1.0f;
}

void RecordingRenderSystem::setCurrentPassIterationCount(const size_t count)
{
    // The count is also given to the base class, so later draw operations there can take it into
    // account.
    mLog.record("setCurrentPassIterationCount", {recArg(static_cast<unsigned long>(count))});
    RenderSystem::setCurrentPassIterationCount(count);
}

void RecordingRenderSystem::beforeWorkerThreads()
{
    mLog.record("beforeWorkerThreads");
}

void RecordingRenderSystem::afterWorkerThreads()
{
    mLog.record("afterWorkerThreads");
}

void RecordingRenderSystem::attachWorkerThread()
{
    // CallLog::record takes a lock, so this line may be written from the worker thread itself.
    // Where it falls among the lines of other threads is not fixed.
    mLog.record("attachWorkerThread");
}

unsigned int RecordingRenderSystem::countDisplayMonitors() const
{
    mLog.record("countDisplayMonitors");
    // A fixed answer, so results do not depend on the machine that runs the tests.
    return 1;
}

void RecordingRenderSystem::openGpuMarker(const String& name)
{
    // Markers are recorded with their names, and nesting is not checked here; a test can compare
    // the open and close lines.
    mLog.record("openGpuMarker", {name});
}

void RecordingRenderSystem::closeGpuMarker(const String& name)
{
    mLog.record("closeGpuMarker", {name});
}

void RecordingRenderSystem::placeGpuMarker(const String& name)
{
    mLog.record("placeGpuMarker", {name});
}

void RecordingRenderSystem::getCustomAttribute(const String& name, void* pData)
{
    // The name is in the log even if the base class refuses it. pData is not touched by this
    // override.
    mLog.record("getCustomAttribute", {name});
    RenderSystem::getCustomAttribute(name, pData);
}

bool RecordingRenderSystem::setDrawBuffer(ColourBufferType colourBuffer)
{
    mLog.record("setDrawBuffer", {recEnum(colourBuffer)});
    return RenderSystem::setDrawBuffer(colourBuffer);
}

void RecordingRenderSystem::_applyClipPlanes(const PlaneList& clipPlanes)
{
    // A slot apart from setClipPlanes, so a test can count separately how often planes were set
    // and how often they were applied. An empty list is recorded as 0.
    mLog.record("_applyClipPlanes", {recArg(static_cast<unsigned long>(clipPlanes.size()))});
}

} // namespace VeskTest
