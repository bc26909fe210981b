// The render system base, driven through the recording render system: geometry statistics, clip planes,
// bound programs, pass iterations, the texture-unit application order, events, capabilities, window
// validation, target order and shutdown.
#include "RenderTestSupport.h"

#include <VeskDefaultHardwareBufferManager.h>
#include <VeskException.h>
#include <VeskHardwareOcclusionQuery.h>
#include <VeskRenderOperation.h>
#include <VeskRenderTargetListener.h>
#include <VeskVertexIndexData.h>
#include <VeskViewport.h>

using namespace Vesk;
using VeskTest::RecordingRenderSystem;
using Lines = std::vector<std::string>;

namespace {

// Each row holds one draw and the counts it must produce. The fields from name to passIterations
// describe the draw; faces, batches and vertexCount are the expected results. Rows are filled by
// position, so reordering the fields silently changes what the table means.
struct GeometryCase {
    const char* name;
    RenderOperation::OperationType type;
    bool useIndexes;
    uint32 vertices;
    uint32 indexes;
    uint32 instances;
    size_t passIterations;
    unsigned int faces;
    unsigned int batches;
    unsigned int vertexCount;
};

/// A texture handle for the texture-unit record; the recording render system never looks behind it.
TexturePtr fakeTexture()
{
    // The handle needs only a non-null address that outlives each copy, which a static gives. The
    // deleter does nothing because the storage was never allocated and must not be freed when the
    // last handle goes.
    static int storage;
    return TexturePtr(reinterpret_cast<Texture*>(&storage), [](Texture*) {});
}

} // namespace

// Shared base of the tests below. GoogleTest builds a new fixture object for each test, so
// bindings, clip planes and counts from one test don't reach the next.
class RenderSystemBase : public VeskTest::RecordingRenderSystemTest {
protected:
    /// Draws one operation with fresh counts and returns the counts.
    void draw(const GeometryCase& c)
    {
        // The vertex data, index data and operation live on the stack, and op holds plain pointers
        // to them, so they are valid only until this call returns.
        VertexData vertexData(nullptr, nullptr);
        vertexData.numVertices = c.vertices;
        IndexData indexData;
        // Index data is attached even when useIndexes is false. The flag alone decides which count
        // makes the faces: the indexed list row has 8 vertices and 12 indexes and expects 12 / 3 =
        // 4 faces.
        indexData.numIndexes = c.indexes;
        RenderOperation op;
        op.operationType = c.type;
        op.useIndexes = c.useIndexes;
        op.vertexData = &vertexData;
        op.indexData = &indexData;
        op.numberOfInstances = c.instances;
        // The iteration count has to be set before _render, which multiplies faces and batches by
        // it. It is set for each draw, so a count left by an earlier row can't leak into the next.
        mRs->setCurrentPassIterationCount(c.passIterations);
        mRs->_render(op);
    }
};

TEST_F(RenderSystemBase, GeometryStatisticsTable)
{
    // Faces come from the element count times instances times iterations, and only then is the
    // primitive rule applied: divide by 3 for lists, subtract 2 for strips and fans. The instanced
    // strip gives 10 * 3 - 2 = 28, and the iterated one 4 * 2 * 2 - 2 = 14. Vertices are
    // multiplied by instances but not by iterations (4 * 2 = 8), and batches by iterations but not
    // by instances. Strips and fans with fewer than two elements must give 0 faces, not wrap below
    // zero.
    const GeometryCase cases[] = {
        {"list", RenderOperation::OT_TRIANGLE_LIST, false, 9, 0, 1, 1, 3, 1, 9},
        {"indexed list", RenderOperation::OT_TRIANGLE_LIST, true, 8, 12, 1, 1, 4, 1, 8},
        {"list with a partial triangle", RenderOperation::OT_TRIANGLE_LIST, false, 10, 0, 1, 1, 3, 1, 10},
        {"instanced strip", RenderOperation::OT_TRIANGLE_STRIP, true, 6, 10, 3, 1, 28, 1, 18},
        {"fan", RenderOperation::OT_TRIANGLE_FAN, false, 5, 0, 1, 1, 3, 1, 5},
        {"strip of two vertices", RenderOperation::OT_TRIANGLE_STRIP, false, 2, 0, 1, 1, 0, 1, 2},
        {"strip of one index", RenderOperation::OT_TRIANGLE_STRIP, true, 4, 1, 1, 1, 0, 1, 4},
        {"empty fan", RenderOperation::OT_TRIANGLE_FAN, false, 0, 0, 1, 1, 0, 1, 0},
        {"points", RenderOperation::OT_POINT_LIST, false, 7, 0, 1, 1, 0, 1, 7},
        {"lines", RenderOperation::OT_LINE_LIST, true, 4, 8, 1, 1, 0, 1, 4},
        {"line strip", RenderOperation::OT_LINE_STRIP, false, 5, 0, 1, 1, 0, 1, 5},
        {"zero instances draw one", RenderOperation::OT_TRIANGLE_LIST, false, 6, 0, 0, 1, 2, 1, 6},
        {"three pass iterations", RenderOperation::OT_TRIANGLE_LIST, false, 6, 0, 1, 3, 6, 3, 6},
        {"iterated instanced strip", RenderOperation::OT_TRIANGLE_STRIP, false, 4, 0, 2, 2, 14, 2, 8},
    };
    // The trace names the failing row, since each row runs through the same expectations.
    for (const GeometryCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Counts accumulate, so each row starts from zero; otherwise it would also see the draws
        // of the rows before it.
        mRs->_beginGeometryCount();
        draw(c);
        EXPECT_EQ(mRs->_getFaceCount(), c.faces);
        EXPECT_EQ(mRs->_getBatchCount(), c.batches);
        EXPECT_EQ(mRs->_getVertexCount(), c.vertexCount);
        // A draw starts the pass's iterations again.
        EXPECT_EQ(mRs->getCurrentPassIterationNum(), 0u);
    }

    // The counts add up over draws until the next _beginGeometryCount.
    mRs->_beginGeometryCount();
    // Rows 0 and 3 are the plain list and the instanced strip: 3 + 28 = 31 faces, 1 + 1 = 2
    // batches and 9 + 18 = 27 vertices. Inserting a row before them changes these sums.
    draw(cases[0]);
    draw(cases[3]);
    EXPECT_EQ(mRs->_getFaceCount(), 31u);
    EXPECT_EQ(mRs->_getBatchCount(), 2u);
    EXPECT_EQ(mRs->_getVertexCount(), 27u);
    mRs->_beginGeometryCount();
    EXPECT_EQ(mRs->_getFaceCount(), 0u);
    EXPECT_EQ(mRs->_getBatchCount(), 0u);
    EXPECT_EQ(mRs->_getVertexCount(), 0u);
}

TEST_F(RenderSystemBase, ClipPlanesAreAppliedOnlyWhenChanged)
{
    // The name and the three expected counts only fill the row here; draw reads neither.
    const GeometryCase triangle{"", RenderOperation::OT_TRIANGLE_LIST, false, 3, 0, 1, 1, 1, 1, 3};
    const Plane ground(Vector3::UNIT_Y, 0.0f);
    const Plane wall(Vector3::UNIT_X, 2.0f);
    // Clearing the log first means each result covers exactly one draw. The number in a reported
    // line is how many planes were applied, and an empty result means the draw left the planes
    // alone.
    auto drawAndReport = [&] {
        mRs->log().clear();
        draw(triangle);
        return mRs->log().linesOf("_applyClipPlanes");
    };

    // New render systems apply their (empty) planes with the first draw, then not again.
    EXPECT_EQ(drawAndReport(), (Lines{"_applyClipPlanes(0)"}));
    // The draw before this one has already applied the current state, so with no change in between
    // there is nothing to report.
    EXPECT_EQ(drawAndReport(), Lines{});

    // An equal list, empty or not, changes nothing.
    mRs->setClipPlanes(PlaneList());
    EXPECT_EQ(drawAndReport(), Lines{});
    // Adding a plane marks the list as changed, but the planes are applied by the next draw rather
    // than by this call.
    mRs->addClipPlane(ground);
    EXPECT_EQ(drawAndReport(), (Lines{"_applyClipPlanes(1)"}));
    // The list is compared by content: it already holds just this plane and the last draw applied
    // it, so the dirty flag stays down.
    mRs->setClipPlanes(PlaneList{ground});
    EXPECT_FALSE(mRs->areClipPlanesDirty());
    EXPECT_EQ(drawAndReport(), Lines{});
    // One more plane makes the lists differ, so the next draw applies both planes, not just the
    // added one.
    mRs->setClipPlanes(PlaneList{ground, wall});
    EXPECT_EQ(drawAndReport(), (Lines{"_applyClipPlanes(2)"}));

    // Binding or unbinding a vertex program applies non-empty planes again; other stages and repeated
    // binds do not.
    mRs->_setGpuProgramBound(GPT_VERTEX_PROGRAM, true);
    EXPECT_EQ(drawAndReport(), (Lines{"_applyClipPlanes(2)"}));
    // The vertex stage is already bound and the fragment stage was never bound, so neither call
    // changes the vertex stage and the planes stay as applied.
    mRs->_setGpuProgramBound(GPT_VERTEX_PROGRAM, true);
    mRs->unbindGpuProgram(GPT_FRAGMENT_PROGRAM);
    EXPECT_EQ(drawAndReport(), Lines{});
    // This time the vertex stage really goes from bound to unbound, which counts as a change just
    // as binding did.
    mRs->unbindGpuProgram(GPT_VERTEX_PROGRAM);
    EXPECT_EQ(drawAndReport(), (Lines{"_applyClipPlanes(2)"}));

    // Resetting empties the list once; with no planes, program changes do not matter.
    mRs->resetClipPlanes();
    // Going from two planes to none is itself a change, so one draw must apply the empty list;
    // without that, the old planes would remain in force.
    EXPECT_EQ(drawAndReport(), (Lines{"_applyClipPlanes(0)"}));
    mRs->resetClipPlanes();
    // The vertex stage was unbound above, so this is a real change of program. It stays without
    // effect only because the list is empty.
    mRs->_setGpuProgramBound(GPT_VERTEX_PROGRAM, true);
    EXPECT_EQ(drawAndReport(), Lines{});
}

TEST_F(RenderSystemBase, BoundProgramStagesAndPassIterations)
{
    const GpuProgramType stages[] = {GPT_VERTEX_PROGRAM, GPT_FRAGMENT_PROGRAM, GPT_GEOMETRY_PROGRAM, GPT_DOMAIN_PROGRAM,
        GPT_HULL_PROGRAM, GPT_COMPUTE_PROGRAM};
    // Each stage is unbound before the next is tried, so in every round exactly one stage is
    // bound. The inner loop would catch two stages sharing a flag.
    for (GpuProgramType stage : stages) {
        SCOPED_TRACE(stage);
        mRs->_setGpuProgramBound(stage, true);
        for (GpuProgramType other : stages)
            EXPECT_EQ(mRs->isGpuProgramBound(other), other == stage);
        mRs->unbindGpuProgram(stage);
        EXPECT_FALSE(mRs->isGpuProgramBound(stage));
    }
    // Initialising forgets whatever was bound.
    for (GpuProgramType stage : stages)
        mRs->_setGpuProgramBound(stage, true);
    // All six stages are bound at this point, so the checks below pass only if initialising clears
    // each of them.
    mRs->_initialise(false, "");
    for (GpuProgramType stage : stages)
        EXPECT_FALSE(mRs->isGpuProgramBound(stage));

    // Three iterations: two more after the first, numbered 1 and 2.
    mRs->setCurrentPassIterationCount(3);
    EXPECT_TRUE(mRs->updatePassIterationRenderState());
    EXPECT_EQ(mRs->getCurrentPassIterationNum(), 1u);
    EXPECT_EQ(mRs->getCurrentPassIterationCount(), 2u);
    EXPECT_TRUE(mRs->updatePassIterationRenderState());
    EXPECT_EQ(mRs->getCurrentPassIterationNum(), 2u);
    EXPECT_FALSE(mRs->updatePassIterationRenderState());
    EXPECT_EQ(mRs->getCurrentPassIterationNum(), 2u);
    // A count of zero must end at once like a count of one, and not wrap round to a huge number of
    // iterations.
    mRs->setCurrentPassIterationCount(0);
    EXPECT_FALSE(mRs->updatePassIterationRenderState());
}

TEST_F(RenderSystemBase, TextureUnitApplicationOrder)
{
    // The filter lists more slots than the first case expects. Because _setVertexTexture and
    // _bindUnitBorderColour are watched too, their absence from the expected lines proves that
    // they were not called.
    const std::vector<std::string> unitSlots = {"_bindUnitTexture", "_setVertexTexture", "_setTextureCoordSet",
        "_bindUnitCompareEnabled", "_bindUnitCompareFunction", "_setTextureUnitFiltering", "_bindUnitFilter",
        "_bindUnitAnisotropy", "_bindUnitMipmapBias", "_setTextureBlendMode", "_bindUnitAddressing",
        "_bindUnitBorderColour", "_setTextureCoordCalculation", "_setTextureMatrix"};
    const TexturePtr texture = fakeTexture();

    // Nearly every setting gets a value that can be told apart in the log, so two swapped
    // arguments would show. The log writes enum values as numbers: the min, mag and mip filters
    // set here appear as 3, 2 and 0.
    RecordingRenderSystem::TextureUnitSettings unit;
    unit.texture = texture;
    unit.textureCoordSet = 1;
    unit.compareEnabled = true;
    unit.compareFunction = CMPF_LESS_EQUAL;
    unit.minFilter = FO_ANISOTROPIC;
    unit.magFilter = FO_LINEAR;
    unit.mipFilter = FO_NONE;
    unit.maxAnisotropy = 8;
    unit.mipmapBias = 0.5f;
    unit.colourBlendMode.operation = LBX_ADD;
    unit.addressingMode = {TAM_CLAMP, TAM_MIRROR, TAM_WRAP};
    unit.texCoordCalcMethod = TEXCALC_ENVIRONMENT_MAP_PLANAR;

    // Before the render system has capabilities: no vertex samplers of its own; no border colour without a
    // border coordinate.
    mRs->_applyTextureUnitSettings(2, unit);
    // The order matters as much as the values. The combined filtering call is followed by one
    // _bindUnitFilter for each of min, mag and mip, the colour blend comes before the alpha blend,
    // and the texture matrix comes last.
    EXPECT_EQ(mRs->log().linesOf(unitSlots),
        (Lines{
            "_bindUnitTexture(2, true, texture)",
            "_setTextureCoordSet(2, 1)",
            "_bindUnitCompareEnabled(2, true)",
            "_bindUnitCompareFunction(2, 3)",
            "_setTextureUnitFiltering(2, 3, 2, 0)",
            "_bindUnitFilter(2, 0, 3)",
            "_bindUnitFilter(2, 1, 2)",
            "_bindUnitFilter(2, 2, 0)",
            "_bindUnitAnisotropy(2, 8)",
            "_bindUnitMipmapBias(2, 0.5)",
            "_setTextureBlendMode(2, colour:5:1:0)",
            "_setTextureBlendMode(2, alpha:2:1:0)",
            "_bindUnitAddressing(2, 2/1/0)",
            "_setTextureCoordCalculation(2, 2, null)",
            "_setTextureMatrix(2, identity)",
        }));

    // Any border coordinate adds the border colour right after the addressing.
    for (int axis = 0; axis < 3; ++axis) {
        // Only one axis per round is set to border, through a pointer to that member, so a check
        // that looked at u alone would fail on v and w.
        SCOPED_TRACE(axis);
        RecordingRenderSystem::TextureUnitSettings bordered;
        TextureAddressingMode* modes[] = {
            &bordered.addressingMode.u, &bordered.addressingMode.v, &bordered.addressingMode.w};
        *modes[axis] = TAM_BORDER;
        bordered.borderColour = ColourValue::Red;
        // Without clearing, the lines of the previous settings would be counted as well and the
        // size check would fail.
        mRs->log().clear();
        mRs->_applyTextureUnitSettings(0, bordered);
        const Lines lines = mRs->log().linesOf(
            std::vector<std::string>{"_bindUnitAddressing", "_bindUnitBorderColour", "_setTextureCoordCalculation"});
        // A fatal check, because the next line reads index 1 and must not run on a shorter list.
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[1], "_bindUnitBorderColour(0, 1 0 0 1)");
    }
}

TEST_F(RenderSystemBase, TextureUnitsOnSeparateVertexSamplers)
{
    const TexturePtr texture = fakeTexture();
    const std::vector<std::string> textureSlots = {"_bindUnitTexture", "_setVertexTexture"};
    // Vertex samplers count as separate only when vertex texture fetch is present and the units
    // are not shared. Then both kinds are set: the one named by the binding gets the texture and
    // the other gets null, so no stale texture stays bound. In the other cases the regular unit
    // gets the texture even for a vertex binding.
    struct SamplerCase {
        bool vertexTextureFetch;
        bool shared;
        TextureBindingType binding;
        Lines expected;
    };
    const SamplerCase cases[] = {
        {true, false, BT_VERTEX, {"_setVertexTexture(0, texture)", "_bindUnitTexture(0, true, null)"}},
        {true, false, BT_FRAGMENT, {"_setVertexTexture(0, null)", "_bindUnitTexture(0, true, texture)"}},
        {true, true, BT_VERTEX, {"_bindUnitTexture(0, true, texture)"}},
        {false, false, BT_VERTEX, {"_bindUnitTexture(0, true, texture)"}},
    };
    for (const SamplerCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.vertexTextureFetch) + std::to_string(c.shared) + std::to_string(c.binding));
        // Each case needs its own render system, because capabilities are made when it is
        // initialised. The setup function therefore has to be registered before _initialise.
        RecordingRenderSystem rs;
        rs.setCapabilitySetup([&](RenderSystemCapabilities& caps) {
            if (c.vertexTextureFetch)
                caps.setCapability(RSC_VERTEX_TEXTURE_FETCH);
            caps.setVertexTextureUnitsShared(c.shared);
        });
        rs._initialise(false, "");
        RecordingRenderSystem::TextureUnitSettings unit;
        unit.texture = texture;
        unit.bindingType = c.binding;
        rs._applyTextureUnitSettings(0, unit);
        EXPECT_EQ(rs.log().linesOf(textureSlots), c.expected);
    }

    // The base has no separate vertex samplers to bind.
    VeskTest::expectThrowWith<UnimplementedException>([&] { mRs->RenderSystem::_setVertexTexture(0, texture); },
        "This rendersystem does not support separate vertex texture samplers, you should use the regular texture "
        "samplers which are shared between the vertex and fragment units.",
        "RenderSystem::_setVertexTexture");
}

TEST_F(RenderSystemBase, DisablingTextureUnits)
{
    // Returns the units switched off by this one call. The render system remembers where the
    // disabled range begins, and a call disables only the units from its argument up to that
    // remembered start.
    auto disabled = [&](size_t from) {
        mRs->log().clear();
        mRs->_disableTextureUnitsFrom(from);
        return mRs->log().linesOf("_bindUnitTexture");
    };
    // Nothing was enabled yet; then units 1 to 3 of the four go.
    EXPECT_EQ(disabled(4), Lines{});
    EXPECT_EQ(mRs->_getDisabledTexUnitsFrom(), 4u);
    EXPECT_EQ(disabled(1),
        (Lines{"_bindUnitTexture(1, false, null)", "_bindUnitTexture(2, false, null)",
            "_bindUnitTexture(3, false, null)"}));
    // The range already begins at 1, so a repeated call has nothing left to disable.
    EXPECT_EQ(disabled(1), Lines{});
    // At most 16 units are walked.
    EXPECT_EQ(disabled(20), Lines{});
    // The call with 20 moved the start of the disabled range up without disabling anything. Coming
    // back down to 14 walks only to the limit of 16, which gives units 14 and 15 rather than 14 to
    // 19.
    EXPECT_EQ(disabled(14), (Lines{"_bindUnitTexture(14, false, null)", "_bindUnitTexture(15, false, null)"}));
}

namespace {

// Writes each event as "name:event key=value". Several listeners share one journal, so the order
// of its entries is the order in which they were called. The journal is not owned and must outlive
// the listener.
struct EventJournal : RenderSystem::Listener {
    std::string name;
    std::vector<std::string>* journal;
    EventJournal(const std::string& n, std::vector<std::string>* j) : name(n), journal(j) { }
    void eventOccurred(const String& eventName, const NameValuePairList* parameters) override
    {
        std::string text = name + ":" + eventName;
        // Events may be fired without parameters, and then the entry is just the name and the
        // event.
        if (parameters) {
            for (const auto& p : *parameters)
                text += " " + p.first + "=" + p.second;
        }
        journal->push_back(text);
    }
};

// Makes deletion visible by raising an outside counter in the destructor. That counter must
// outlive each query; the other overrides only satisfy the interface.
struct CountingQuery : HardwareOcclusionQuery {
    int* deleted;
    explicit CountingQuery(int* d) : deleted(d) { }
    ~CountingQuery() override { ++*deleted; }
    void beginOcclusionQuery() override { }
    void endOcclusionQuery() override { }
    bool pullOcclusionQuery(unsigned int* n) override
    {
        *n = 0;
        return true;
    }
    bool isStillOutstanding() override { return false; }
};

} // namespace

TEST_F(RenderSystemBase, EventsReachListenersInOrderThenTheSharedListener)
{
    Lines journal;
    EventJournal a("a", &journal), b("b", &journal), shared("shared", &journal);
    // Registration order is what the expected journal checks: a, then b, then the shared listener,
    // although all three hear the same event.
    mRs->addListener(&a);
    mRs->addListener(&b);
    RenderSystem::setSharedListener(&shared);
    EXPECT_EQ(RenderSystem::getSharedListener(), &shared);

    const NameValuePairList params{{"reason", "test"}};
    mRs->fireEvent("DeviceLost", &params);
    // Removed before the next event, so a appears only once in the journal.
    mRs->removeListener(&a);
    // Plug-ins announce their capabilities once they have filled them.
    mRs->_initialise(false, "");
    // The shared listener is static and outlasts this test, while the object is a local, so the
    // pointer has to be cleared before the test returns.
    RenderSystem::setSharedListener(nullptr);
    mRs->fireEvent("DeviceRestored");

    EXPECT_EQ(journal,
        (Lines{"a:DeviceLost reason=test", "b:DeviceLost reason=test", "shared:DeviceLost reason=test",
            "b:RenderSystemCapabilitiesCreated", "shared:RenderSystemCapabilitiesCreated", "b:DeviceRestored"}));
    // Only the capabilities event is in the published list. DeviceLost still reached the
    // listeners, so fireEvent does not require a name to be listed.
    EXPECT_EQ(mRs->getRenderSystemEvents(), (StringVector{"RenderSystemCapabilitiesCreated"}));
}

TEST_F(RenderSystemBase, CapabilitiesOwnOrCustom)
{
    // There are no capabilities until _initialise, so callers must expect null before then.
    EXPECT_EQ(mRs->getCapabilities(), nullptr);
    mRs->_initialise(false, "");
    ASSERT_NE(mRs->getCapabilities(), nullptr);
    EXPECT_EQ(mRs->getCapabilities()->getRenderSystemName(), RecordingRenderSystem::NAME);
    EXPECT_TRUE(mRs->getCapabilities()->hasCapability(RSC_VERTEX_PROGRAM));
    EXPECT_EQ(mRs->getMutableCapabilities(), mRs->getCapabilities());
    // Without "fixed_function", viewports use the shader scheme.
    EXPECT_EQ(mRs->_getDefaultViewportMaterialScheme(), "ShaderGeneratorDefaultScheme");
    // The scheme follows the current capabilities on each query, so a change made through the
    // mutable pointer shows at once without initialising again.
    mRs->getMutableCapabilities()->setCapability(RSC_FIXED_FUNCTION);
    EXPECT_EQ(mRs->_getDefaultViewportMaterialScheme(), "Default");

    // Custom capabilities only before initialising; the render system then keeps them current.
    VeskTest::expectThrowWith<InternalErrorException>([&] { mRs->useCustomRenderSystemCapabilities(nullptr); },
        "Custom render capabilities must be set before the RenderSystem is initialised.",
        "RenderSystem::useCustomRenderSystemCapabilities");

    // The render system uses this very object and not a copy, as the pointer comparison below
    // shows. It is declared before rs so that it is destroyed after it.
    RenderSystemCapabilities custom;
    custom.setDeviceName("Chosen device");
    custom.parseDriverVersionFromString("3.2.1.0");
    RecordingRenderSystem rs;
    rs.useCustomRenderSystemCapabilities(&custom);
    rs._initialise(false, "");
    EXPECT_EQ(rs.getCapabilities(), &custom);
    EXPECT_EQ(rs.getDriverVersion().toString(), "3.2.1.0");
}

TEST_F(RenderSystemBase, WindowDescriptionsAreValidated)
{
    RenderWindowList created;
    // An empty request counts as success and leaves the output list untouched.
    EXPECT_TRUE(mRs->_createRenderWindows(RenderWindowDescriptionList(), created));
    EXPECT_TRUE(created.empty());

    mRs->makeRenderWindow("main", 64, 48, false, nullptr);
    // The clash is in the second entry, so the check must look past the first name.
    RenderWindowDescriptionList taken(2);
    taken[0].name = "second";
    taken[1].name = "main";
    VeskTest::expectThrowWith<InvalidParametersException>([&] { mRs->_createRenderWindows(taken, created); },
        "A render target of the same name 'main' already exists.  You cannot create a new window with this name.",
        "RenderSystem::createRenderWindow");

    RenderWindowDescriptionList mixed(2);
    mixed[0].name = "left";
    mixed[1].name = "right";
    mixed[1].useFullScreen = true;
    VeskTest::expectThrowWith<InvalidParametersException>([&] { mRs->_createRenderWindows(mixed, created); },
        "Can not create mix of full screen and windowed rendering windows", "RenderSystem::createRenderWindows");
    EXPECT_TRUE(created.empty());
    // The mix is found before any window is made: "left" is valid by itself, yet it does not exist
    // after the refusal.
    EXPECT_EQ(mRs->getRenderTarget("left"), nullptr);

    // The same descriptions now succeed, which also shows that the refused attempt did not leave
    // their names taken.
    mixed[1].useFullScreen = false;
    EXPECT_TRUE(mRs->_createRenderWindows(mixed, created));
    ASSERT_EQ(created.size(), 2u);
    // Windows are appended in the order of their descriptions, so the second one is "right".
    EXPECT_EQ(mRs->getRenderTarget("right"), created[1]);
}

TEST_F(RenderSystemBase, PlainSlotsOfTheBase)
{
    // Pausing closes the frame and resuming opens it again.
    mRs->log().clear();
    // The context returned here has to be handed back to _resumeFrame. The log shows the nesting:
    // the pause is recorded first and then the close it causes, and the same goes for resume and
    // open.
    RenderSystemContext* context = mRs->_pauseFrame();
    ASSERT_NE(context, nullptr);
    mRs->_resumeFrame(context);
    EXPECT_EQ(mRs->log().lines(), (Lines{"_pauseFrame()", "_closeFrame()", "_resumeFrame()", "_openFrame()"}));

    VeskTest::expectThrowWith<InvalidParametersException>([&] { mRs->getCustomAttribute("WINDOW", nullptr); },
        "Attribute not found.", "RenderSystem::getCustomAttribute");
    EXPECT_FALSE(mRs->setDrawBuffer(CBT_BACK_LEFT));
    EXPECT_TRUE(mRs->isStaticBufferLockable());
    EXPECT_EQ(mRs->_getCullingMode(), CULL_CLOCKWISE);
    // Applying a mode also stores it, so the getter reports the mode last applied.
    mRs->_applyCullingMode(CULL_NONE);
    EXPECT_EQ(mRs->_getCullingMode(), CULL_NONE);

    mRs->_setTextureProjectionRelativeTo(true, Vector3(1, 2, 3));
    EXPECT_TRUE(mRs->isTextureProjectionRelative());
    EXPECT_EQ(mRs->getTextureProjectionRelativeOrigin(), Vector3(1, 2, 3));

    // Packed colours follow the plug-in's order.
    uint32 packed = 0;
    // Opaque red has alpha and red at 0xFF. ARGB puts red in bits 16 to 23, giving 0xFFFF0000,
    // while ABGR puts it in the lowest byte, giving 0xFF0000FF.
    mRs->setPackedColourType(VET_COLOUR_ARGB);
    mRs->convertColourValue(ColourValue::Red, &packed);
    EXPECT_EQ(packed, 0xFFFF0000u);
    mRs->setPackedColourType(VET_COLOUR_ABGR);
    mRs->convertColourValue(ColourValue::Red, &packed);
    EXPECT_EQ(packed, 0xFF0000FFu);

    // Occlusion queries belong to the render system until destroyed through it.
    int deleted = 0;
    auto* first = new CountingQuery(&deleted);
    mRs->adoptOcclusionQuery(first);
    mRs->adoptOcclusionQuery(new CountingQuery(&deleted));
    mRs->destroyHardwareOcclusionQuery(first);
    EXPECT_EQ(deleted, 1);
    // This query was never adopted and lives on the stack, so destroying it through the render
    // system must do nothing; deleting it would be an invalid free.
    CountingQuery stranger(&deleted);
    mRs->destroyHardwareOcclusionQuery(&stranger);
    EXPECT_EQ(deleted, 1);
    // Shutdown deletes the one adopted query still left, taking the count from 1 to 2. It must run
    // while the counter is in scope, because the query's destructor writes to it.
    mRs->shutdown();
    EXPECT_EQ(deleted, 2);
}

TEST_F(RenderSystemBase, GlobalInstanceBufferMustHoldInstanceData)
{
    DefaultHardwareBufferManager buffers;
    HardwareVertexBufferSharedPtr plain = buffers.createVertexBuffer(16, 4, HardwareBuffer::BUF_STATIC_WRITE_ONLY);
    VeskTest::expectThrowWith<InvalidParametersException>([&] { mRs->setGlobalInstanceVertexBuffer(plain); },
        "A none instance data vertex buffer was set to be the global instance vertex buffer.",
        "RenderSystem::setGlobalInstanceVertexBuffer");
    // The refused buffer is not kept, so the setting is still empty after the exception.
    EXPECT_FALSE(mRs->getGlobalInstanceVertexBuffer());

    // Instance data needs a render system that draws it: Root's active one, asked by the buffer.
    {
        Root root("", "", "");
        mRs->setCapabilitySetup(
            [](RenderSystemCapabilities& caps) { caps.setCapability(RSC_VERTEX_BUFFER_INSTANCE_DATA); });
        // Root gets a plain pointer and the fixture keeps its own handle. The system must be
        // active and initialised with the instancing capability before setIsInstanceData is called
        // below.
        root.addRenderSystem(mRs.get());
        root.setRenderSystem(mRs.get());
        mRs->_initialise(false, "");
        HardwareVertexBufferSharedPtr instances =
            buffers.createVertexBuffer(16, 4, HardwareBuffer::BUF_STATIC_WRITE_ONLY);
        instances->setIsInstanceData(true);
        mRs->setGlobalInstanceVertexBuffer(instances);
        EXPECT_EQ(mRs->getGlobalInstanceVertexBuffer(), instances);
        // An empty pointer clears the setting and is exempt from the instance-data check.
        mRs->setGlobalInstanceVertexBuffer(HardwareVertexBufferSharedPtr());
        EXPECT_FALSE(mRs->getGlobalInstanceVertexBuffer());
    }
    // The default is one instance, not zero, and setting or clearing the buffer does not change
    // it.
    EXPECT_EQ(mRs->getGlobalNumberOfInstances(), 1u);
    mRs->setGlobalNumberOfInstances(5);
    EXPECT_EQ(mRs->getGlobalNumberOfInstances(), 5u);
}

namespace {

/// A target of a chosen priority whose updates, swaps and end go into a call log.
class JournalTarget : public RenderTarget {
public:
    // The log is held by reference and is written even from the destructor, so it has to outlive
    // the target.
    JournalTarget(const String& name, uint8 priority, VeskTest::CallLog& journal) : mJournal(journal)
    {
        mName = name;
        mPriority = priority;
        mWidth = 32;
        mHeight = 32;
    }
    ~JournalTarget() override { mJournal.record("~JournalTarget", {mName}); }
    void swapBuffers() override { mJournal.record("swap", {mName}); }
    void copyContentsToMemory(const Box&, const PixelBox&, FrameBuffer) override { }
    bool needsTextureFlipping() const override { return false; }
    bool isPrimary() const override { return mPrimary; }
    void setPrimary() { mPrimary = true; }

protected:
    void updateImpl() override
    {
        // Recorded before the base update runs, so the entry comes ahead of anything that the
        // update itself may log.
        mJournal.record("update", {mName});
        RenderTarget::updateImpl();
    }

private:
    VeskTest::CallLog& mJournal;
    bool mPrimary = false;
};

} // namespace

TEST_F(RenderSystemBase, TargetsUpdateInPriorityOrder)
{
    VeskTest::CallLog journal;
    // Attaching hands the target to the render system, which deletes it at shutdown unless it is
    // detached first. The returned pointer is only for further setup.
    auto add = [&](const char* name, uint8 priority) {
        auto* t = new JournalTarget(name, priority, journal);
        mRs->attachRenderTarget(*t);
        return t;
    };
    // Lower numbers update first, and targets of equal priority keep the order in which they were
    // attached, so mid comes before mid2. The names are added out of order so that attachment
    // order alone can't pass.
    add("late", 9);
    add("early", 1);
    add("mid", 4);
    add("mid2", 4);
    // Both skipped targets have priority 0, so they would head the list if they were not left out.
    add("inactive", 0)->setActive(false);
    add("manual", 0)->setAutoUpdated(false);

    // With true, each target is swapped straight after its own update. With false, all the updates
    // come first and the swaps wait for the separate call.
    mRs->_updateAllRenderTargets(true);
    EXPECT_EQ(journal.lines(),
        (Lines{"update(early)", "swap(early)", "update(mid)", "swap(mid)", "update(mid2)", "swap(mid2)", "update(late)",
            "swap(late)"}));
    journal.clear();
    mRs->_updateAllRenderTargets(false);
    mRs->_swapAllRenderTargetBuffers();
    EXPECT_EQ(journal.lines(),
        (Lines{"update(early)", "update(mid)", "update(mid2)", "update(late)", "swap(early)", "swap(mid)", "swap(mid2)",
            "swap(late)"}));

    EXPECT_EQ(mRs->getRenderTarget("nothing"), nullptr);
    // A detached target is no longer updated, and is the caller's to delete.
    journal.clear();
    RenderTarget* mid = mRs->detachRenderTarget("mid");
    ASSERT_NE(mid, nullptr);
    // Detaching by a name that is no longer attached returns null rather than failing.
    EXPECT_EQ(mRs->detachRenderTarget("mid"), nullptr);
    mRs->_updateAllRenderTargets(false);
    EXPECT_EQ(journal.lines(), (Lines{"update(early)", "update(mid2)", "update(late)"}));
    delete mid;
    // The targets log into the journal, which goes with this test.
    mRs->shutdown();
}

TEST_F(RenderSystemBase, DetachingTheActiveTargetClearsIt)
{
    RenderWindow* window = mRs->makeRenderWindow("win", 64, 48, false, nullptr);
    Viewport* vp = window->addViewport(nullptr);
    // Applying a viewport also makes the target it belongs to the active one.
    mRs->_applyViewport(vp);
    EXPECT_EQ(mRs->getActiveRenderTarget(), window);
    EXPECT_EQ(mRs->_getViewport(), vp);

    EXPECT_EQ(mRs->detachRenderTarget("win"), window);
    // Both pointers must be cleared on detaching. The viewport belongs to the window, so they
    // would otherwise point to freed memory once the window is deleted below.
    EXPECT_EQ(mRs->getActiveRenderTarget(), nullptr);
    EXPECT_EQ(mRs->_getViewport(), nullptr);
    delete window;
}

TEST_F(RenderSystemBase, ShutdownDeletesBuffersThenTargetsWithThePrimaryLast)
{
    // Using the render system's own log puts its calls and the destructors of depth buffers,
    // windows and targets into one sequence, which is what makes their order comparable.
    VeskTest::CallLog& journal = mRs->log();
    // The primary is attached first and has the first name alphabetically, so it can come last
    // only because its flag is honoured.
    auto* primary = new JournalTarget("a-primary", 4, journal);
    primary->setPrimary();
    mRs->attachRenderTarget(*primary);
    mRs->attachRenderTarget(*new JournalTarget("b", 4, journal));
    // The smaller priority number would update this target before b, yet it is deleted after it:
    // priority plays no part in the deletion order.
    mRs->attachRenderTarget(*new JournalTarget("c", 2, journal));
    RenderWindow* window = mRs->makeRenderWindow("d-window", 64, 48, false, nullptr);
    // This gives the window a depth buffer, logged as depth1, and the next line adds a manual one.
    // Both must be deleted ahead of the targets.
    mRs->setDepthBufferFor(window);
    mRs->addToDepthBufferPool(mRs->createManualDepthBuffer("manual", 3, 16, 16, 0));

    // Drops the lines logged during setup, so the expected list begins with shutdown itself.
    journal.clear();
    mRs->shutdown();
    EXPECT_EQ(journal.lines(),
        (Lines{"shutdown()", "~RecordingDepthBuffer(depth1)", "~RecordingDepthBuffer(manual)", "~JournalTarget(b)",
            "~JournalTarget(c)", "~RecordingRenderWindow(d-window)", "~JournalTarget(a-primary)"}));
    // The containers are emptied along with the objects, so no pointer to a deleted target or
    // depth buffer stays behind.
    EXPECT_TRUE(mRs->getRenderTargets().empty());
    EXPECT_TRUE(mRs->getDepthBufferPools().empty());
}
