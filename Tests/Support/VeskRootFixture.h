#ifndef VESK_ROOT_FIXTURE_H
#define VESK_ROOT_FIXTURE_H

// A Root for the tests of the engine-wide managers it makes.

#include "VeskTestSupport.h"

namespace Vesk {
class Root;
}

namespace VeskTest {

/// A quiet log (QuietLogFixture) and a Root without plug-in list, configuration file or log file of its
/// own. A test may delete mRoot itself; it then sets it to null.
class RootFixture : public QuietLogFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    Vesk::Root* mRoot = nullptr;
};

} // namespace VeskTest

#endif
