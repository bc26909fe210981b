/*
 * Maps buffer indexes to shared vertex buffers, kept in index order so that the highest index and
 * any holes can be read from the last entry. Lookups and removals of an unbound index raise.
 */
#include "VeskVertexBufferBinding.h"

#include "VeskException.h"

#include <algorithm>

namespace Vesk {

VertexBufferBinding::VertexBufferBinding() : mHighIndex(0)
{
}

VertexBufferBinding::~VertexBufferBinding()
{
    unsetAllBindings();
}

void VertexBufferBinding::setBinding(unsigned short index, const HardwareVertexBufferSharedPtr& buffer)
{
    mBindingMap[index] = buffer;
    mHighIndex = std::max(mHighIndex, static_cast<unsigned short>(index + 1));
}

void VertexBufferBinding::unsetBinding(unsigned short index)
{
    auto it = mBindingMap.find(index);
    if (it == mBindingMap.end())
        VESK_THROW(Exception::EXC_ITEM_IDENTITY, "Cannot find buffer binding for index " + std::to_string(index),
            "VertexBufferBinding::unsetBinding");
    // mHighIndex is not lowered here; unsetAllBindings and closeGaps are what bring it down.
    mBindingMap.erase(it);
}

void VertexBufferBinding::unsetAllBindings()
{
    mBindingMap.clear();
    mHighIndex = 0;
}

const HardwareVertexBufferSharedPtr& VertexBufferBinding::getBuffer(unsigned short index) const
{
    auto it = mBindingMap.find(index);
    if (it == mBindingMap.end())
        VESK_THROW(Exception::EXC_ITEM_IDENTITY, "No buffer is bound to that index.", "VertexBufferBinding::getBuffer");
    return it->second;
}

unsigned short VertexBufferBinding::getLastBoundIndex() const
{
    // The result is one past the highest bound index: bindings 0 and 3 give 4, and no bindings
    // give 0.
    return mBindingMap.empty() ? 0 : static_cast<unsigned short>(mBindingMap.rbegin()->first + 1);
}

bool VertexBufferBinding::hasGaps() const
{
    if (mBindingMap.empty())
        return false;
    // Indexes without holes run from 0 to size - 1. With 0 and 2 bound, 3 differs from 2, so there
    // is a gap.
    return static_cast<size_t>(mBindingMap.rbegin()->first) + 1 != mBindingMap.size();
}

bool VertexBufferBinding::hasInstanceData() const
{
    for (const auto& entry : mBindingMap) {
        if (entry.second && entry.second->isInstanceData())
            return true;
    }
    return false;
}

void VertexBufferBinding::closeGaps(BindingIndexMap& bindingIndexMap)
{
    bindingIndexMap.clear();

    VertexBufferBindingMap newBindingMap;
    unsigned short targetIndex = 0;
    // Ascending order is preserved: 1 and 4 become 0 and 1. Callers must apply the returned map to
    // the sources of their vertex elements, or those would name the wrong buffers.
    for (auto& entry : mBindingMap) {
        bindingIndexMap[entry.first] = targetIndex;
        newBindingMap.emplace_hint(newBindingMap.end(), targetIndex, std::move(entry.second));
        ++targetIndex;
    }
    mBindingMap.swap(newBindingMap);
    mHighIndex = targetIndex;
}

} // namespace Vesk
