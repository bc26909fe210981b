// The GL state cache: settings reach GL, repeated settings cost no call, per-face stencil state, and names
// of deleted objects.

#include "GLTestSupport.h"

using namespace Vesk;

namespace {

// Drives the state cache through its setters and compares the outcome with two witnesses: what GL
// itself reports through its queries, and the cache's own call counter. The counter rises when a
// setting goes out to GL, so a value that stays the same after a setter shows that the cache
// recognised a repeat. Each test takes the counter before the step it judges and compares
// differences, so calls made earlier by the fixture do not matter. Objects are created and deleted
// on GL directly, which is why the cache has to be told about deletions.
class StateCacheGpuTest : public VeskTest::GLContextFixture { };

// Asks GL and not the cache, so a cache that remembers a value without sending it is caught. Use
// it for single-value names: a query such as GL_VIEWPORT writes four integers and would run past
// `value`.
GLint cachedGLInteger(GLenum name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

TEST_F(StateCacheGpuTest, SettingsReachGlOnceEach)
{
    GLStateCache& state = *mState;
    // Both members are plain function pointers, so the lambdas in the table cannot capture
    // anything. The cache arrives as an argument, and the check reads the current GL context.
    struct Case {
        const char* name;
        void (*apply)(GLStateCache&);
        bool (*check)();
    };
    const Case cases[] = {
        {"blend on", [](GLStateCache& s) { s.setEnabled(GLStateCache::CAP_BLEND, true); },
            [] { return glIsEnabled(GL_BLEND) == GL_TRUE; }},
        {"clip distance 3",
            [](GLStateCache& s) {
                s.setEnabled(GLStateCache::CAP_CLIP_DISTANCE0, true);
                // The sum needs the clip distance capabilities to be consecutive, so that
                // CAP_CLIP_DISTANCE0 + 3 means GL_CLIP_DISTANCE3. This case makes two settings, so
                // the counter may rise by more than one; the loop asks just that it rises.
                s.setEnabled(GLStateCache::Capability(GLStateCache::CAP_CLIP_DISTANCE0 + 3), true);
            },
            [] { return glIsEnabled(GL_CLIP_DISTANCE3) == GL_TRUE; }},
        {"blend func", [](GLStateCache& s) { s.setBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ZERO); },
            [] {
                // The four factors all differ, so a mix-up of source and destination or of colour
                // and alpha shows.
                return cachedGLInteger(GL_BLEND_SRC_RGB) == GL_SRC_ALPHA &&
                    cachedGLInteger(GL_BLEND_DST_RGB) == GL_ONE_MINUS_SRC_ALPHA &&
                    cachedGLInteger(GL_BLEND_SRC_ALPHA) == GL_ONE && cachedGLInteger(GL_BLEND_DST_ALPHA) == GL_ZERO;
            }},
        {"blend equation", [](GLStateCache& s) { s.setBlendEquation(GL_FUNC_REVERSE_SUBTRACT, GL_MAX); },
            [] {
                return cachedGLInteger(GL_BLEND_EQUATION_RGB) == GL_FUNC_REVERSE_SUBTRACT &&
                    cachedGLInteger(GL_BLEND_EQUATION_ALPHA) == GL_MAX;
            }},
        {"depth func", [](GLStateCache& s) { s.setDepthFunc(GL_GEQUAL); },
            [] { return cachedGLInteger(GL_DEPTH_FUNC) == GL_GEQUAL; }},
        {"depth mask", [](GLStateCache& s) { s.setDepthMask(false); },
            [] {
                GLboolean mask = GL_TRUE;
                glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
                return mask == GL_FALSE;
            }},
        {"colour mask", [](GLStateCache& s) { s.setColourMask(true, false, true, false); },
            [] {
                GLboolean mask[4] = {};
                glGetBooleanv(GL_COLOR_WRITEMASK, mask);
                return mask[0] && !mask[1] && mask[2] && !mask[3];
            }},
        {"viewport", [](GLStateCache& s) { s.setViewport(1, 2, 30, 40); },
            [] {
                GLint v[4] = {};
                glGetIntegerv(GL_VIEWPORT, v);
                return v[0] == 1 && v[1] == 2 && v[2] == 30 && v[3] == 40;
            }},
        {"scissor", [](GLStateCache& s) { s.setScissor(3, 4, 5, 6); },
            [] {
                GLint v[4] = {};
                glGetIntegerv(GL_SCISSOR_BOX, v);
                return v[0] == 3 && v[1] == 4 && v[2] == 5 && v[3] == 6;
            }},
        {"cull face", [](GLStateCache& s) { s.setCullFace(GL_FRONT); },
            [] { return cachedGLInteger(GL_CULL_FACE_MODE) == GL_FRONT; }},
        {"front face", [](GLStateCache& s) { s.setFrontFace(GL_CW); },
            [] { return cachedGLInteger(GL_FRONT_FACE) == GL_CW; }},
        {"polygon mode", [](GLStateCache& s) { s.setPolygonMode(GL_LINE); },
            [] {
                // GL may write a front and a back mode here, so the array has room for two values
                // although one is compared.
                GLint v[2] = {};
                glGetIntegerv(GL_POLYGON_MODE, v);
                return v[0] == GL_LINE;
            }},
        {"polygon offset", [](GLStateCache& s) { s.setPolygonOffset(1.5f, -2.0f); },
            [] {
                GLfloat factor = 0, units = 0;
                glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &factor);
                glGetFloatv(GL_POLYGON_OFFSET_UNITS, &units);
                // 1.5 and -2.0 are exact in binary floating point, as are the clear values further
                // down, so plain equality is enough.
                return factor == 1.5f && units == -2.0f;
            }},
        {"clear colour", [](GLStateCache& s) { s.setClearColour(0.25f, 0.5f, 0.75f, 1.0f); },
            [] {
                GLfloat v[4] = {};
                glGetFloatv(GL_COLOR_CLEAR_VALUE, v);
                return v[0] == 0.25f && v[1] == 0.5f && v[2] == 0.75f && v[3] == 1.0f;
            }},
        {"clear depth", [](GLStateCache& s) { s.setClearDepth(0.5); },
            [] {
                GLfloat v = 0;
                glGetFloatv(GL_DEPTH_CLEAR_VALUE, &v);
                return v == 0.5f;
            }},
        {"clear stencil", [](GLStateCache& s) { s.setClearStencil(7); },
            [] { return cachedGLInteger(GL_STENCIL_CLEAR_VALUE) == 7; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Nothing is reset between cases, so a value in the table must differ from what the cache
        // holds when its turn comes. A case that asks for the current value would send nothing and
        // fail the check that the count grew.
        const uint64 before = state.getCallCount();
        c.apply(state);
        EXPECT_TRUE(c.check());
        const uint64 sent = state.getCallCount();
        EXPECT_GT(sent, before);
        c.apply(state);
        EXPECT_EQ(state.getCallCount(), sent) << "a repeated setting was sent again";
    }
    // After a reset everything is sent again.
    state.reset();
    // Counted after the reset, so calls made by the reset itself are left out. GL_GEQUAL is what
    // the depth func case left in GL: without the reset this setter would add 0 calls, with it
    // exactly 1.
    const uint64 before = state.getCallCount();
    state.setDepthFunc(GL_GEQUAL);
    EXPECT_EQ(state.getCallCount(), before + 1);
}

TEST_F(StateCacheGpuTest, StencilStateIsKeptPerFace)
{
    GLStateCache& state = *mState;
    // GL reports the reference clamped to the stencil bits of the bound framebuffer.
    VeskTest::TestFramebuffer target(4, 4);
    // Bound before the count is taken, so that the bind is not part of the sums below.
    target.bind(state);
    const uint64 start = state.getCallCount();
    // A setting for both faces goes out as one call, not one per face: three setters, so start +
    // 3.
    state.setStencilFunc(GL_FRONT_AND_BACK, GL_EQUAL, 3, 0xF0);
    state.setStencilOp(GL_FRONT_AND_BACK, GL_KEEP, GL_INCR_WRAP, GL_REPLACE);
    state.setStencilMask(GL_FRONT_AND_BACK, 0x0F);
    EXPECT_EQ(state.getCallCount(), start + 3);
    EXPECT_EQ(cachedGLInteger(GL_STENCIL_BACK_FUNC), GL_EQUAL);
    EXPECT_EQ(cachedGLInteger(GL_STENCIL_BACK_REF), 3);
    EXPECT_EQ(cachedGLInteger(GL_STENCIL_BACK_PASS_DEPTH_FAIL), GL_INCR_WRAP);
    EXPECT_EQ(cachedGLInteger(GL_STENCIL_BACK_WRITEMASK), 0x0F);

    // Only the back face differs: one call, for the back face alone.
    state.setStencilOp(GL_FRONT_AND_BACK, GL_KEEP, GL_INCR_WRAP, GL_REPLACE);
    // The setter just above repeats what both faces hold and adds nothing, which leaves the count
    // at start + 3. This one changes the back face and brings it to start + 4.
    state.setStencilOp(GL_BACK, GL_KEEP, GL_DECR_WRAP, GL_REPLACE);
    EXPECT_EQ(state.getCallCount(), start + 4);
    EXPECT_EQ(cachedGLInteger(GL_STENCIL_PASS_DEPTH_FAIL), GL_INCR_WRAP);
    EXPECT_EQ(cachedGLInteger(GL_STENCIL_BACK_PASS_DEPTH_FAIL), GL_DECR_WRAP);
    // The front face already has these operations and the back face still has GL_DECR_WRAP. One
    // differing face is enough to send the setting, so the count goes to start + 5.
    state.setStencilOp(GL_FRONT_AND_BACK, GL_KEEP, GL_INCR_WRAP, GL_REPLACE);
    EXPECT_EQ(state.getCallCount(), start + 5);
    EXPECT_EQ(cachedGLInteger(GL_STENCIL_BACK_PASS_DEPTH_FAIL), GL_INCR_WRAP);
    EXPECT_EQ(state.getStencilMask(GL_BACK), 0x0Fu);
}

TEST_F(StateCacheGpuTest, NamesOfDeletedObjectsAreBoundAgain)
{
    GLStateCache& state = *mState;
    GLuint array = 0;
    glCreateVertexArrays(1, &array);
    state.bindVertexArray(array);
    glDeleteVertexArrays(1, &array);
    // Has to follow the deletion. GL unbinds a deleted vertex array that is current and may give
    // its name out again, so a cache that kept the name would take a new object for the old one.
    state._notifyVertexArrayDeleted(array);
    EXPECT_EQ(state.getVertexArray(), 0u);
    GLuint again = 0;
    glCreateVertexArrays(1, &again);
    const uint64 before = state.getCallCount();
    // If GL hands out the same number again, a stale cache would skip this bind and leave no array
    // bound. One call is expected whether or not the number is reused.
    state.bindVertexArray(again);
    EXPECT_EQ(state.getCallCount(), before + 1);
    EXPECT_EQ(GLuint(cachedGLInteger(GL_VERTEX_ARRAY_BINDING)), again);
    glDeleteVertexArrays(1, &again);
    state._notifyVertexArrayDeleted(again);

    GLuint framebuffer = 0;
    glCreateFramebuffers(1, &framebuffer);
    state.bindDrawFramebuffer(framebuffer);
    state.bindReadFramebuffer(framebuffer);
    glDeleteFramebuffers(1, &framebuffer);
    // The framebuffer is bound for both drawing and reading, so this single notification has to
    // clear both entries.
    state._notifyFramebufferDeleted(framebuffer);
    EXPECT_EQ(state.getDrawFramebuffer(), 0u);
    EXPECT_EQ(state.getReadFramebuffer(), 0u);
    EXPECT_EQ(cachedGLInteger(GL_DRAW_FRAMEBUFFER_BINDING), 0);
}

} // namespace
