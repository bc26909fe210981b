#ifndef VESK_TEST_RENDERTESTSUPPORT_H
#define VESK_TEST_RENDERTESTSUPPORT_H

// Fixtures of the render tests: a recording render system alone, or registered with a Root.

#include "RecordingRenderSystem.h"
#include "VeskTestSupport.h"

#include <VeskRoot.h>

#include <memory>
#include <string>

namespace VeskTest {

/// A recording render system and a quiet log, without Root.
class RecordingRenderSystemTest : public QuietLogFixture {
protected:
    void SetUp() override
    {
        QuietLogFixture::SetUp();
        mRs.reset(new RecordingRenderSystem());
    }
    void TearDown() override
    {
        mRs.reset();
        QuietLogFixture::TearDown();
    }

    std::unique_ptr<RecordingRenderSystem> mRs;
};

/// A Root (no plug-ins, configuration file in a scratch folder) with a recording render system added and
/// selected. The render system outlives Root, as a plug-in's does until its library is stopped.
class RootWithRecordingTest : public QuietLogFixture {
protected:
    void SetUp() override
    {
        QuietLogFixture::SetUp();
        mScratch.reset(new ScratchDir("vesk-render"));
        mRs.reset(new RecordingRenderSystem());
        mRoot.reset(new Vesk::Root("", configFile(), ""));
        mRoot->addRenderSystem(mRs.get());
    }
    void TearDown() override
    {
        mRoot.reset();
        mRs.reset();
        mScratch.reset();
        QuietLogFixture::TearDown();
    }

    std::string configFile() const { return mScratch->file("vesk.cfg"); }

    std::unique_ptr<ScratchDir> mScratch;
    std::unique_ptr<RecordingRenderSystem> mRs;
    std::unique_ptr<Vesk::Root> mRoot;
};

} // namespace VeskTest

#endif
