/*
 * Creates the Root once the quiet log is up and deletes it before that log ends.
 */
#include "VeskRootFixture.h"

#include <VeskRoot.h>

namespace VeskTest {

void RootFixture::SetUp()
{
    QuietLogFixture::SetUp();
    mRoot = new Vesk::Root("", "", "");
}

void RootFixture::TearDown()
{
    delete mRoot;
    mRoot = nullptr;
    QuietLogFixture::TearDown();
}

} // namespace VeskTest
