#ifndef VESK_NAME_GENERATOR_H
#define VESK_NAME_GENERATOR_H

#include "VeskPrerequisites.h"

namespace Vesk {

/// Names for objects created without one: a prefix followed by a counter in decimal ("Vesk/MO1",
/// "Vesk/MO2", ...). Used from the rendering thread only.
class VESK_EXPORT NameGenerator {
public:
    explicit NameGenerator(const String& prefix) : mPrefix(prefix), mNext(1) { }

    /// The next name; the counter then advances.
    String generate();
    /// The counter of the next name.
    void reset() { mNext = 1; }
    void setNext(uint64 next) { mNext = next; }
    uint64 getNext() const { return mNext; }

private:
    String mPrefix;
    uint64 mNext;
};

} // namespace Vesk

#endif
