#pragma once

#include <juce_core/juce_core.h>

namespace testchunk
{
/** A host state chunk framed by hand: magic, length field, text, zero byte. */
inline juce::MemoryBlock make (const juce::String& xmlText, juce::uint32 lengthField, juce::uint32 magic = 0x21324356)
{
    juce::MemoryOutputStream out;
    out.writeInt ((int) magic);
    out.writeInt ((int) lengthField);
    out.write (xmlText.toRawUTF8(), xmlText.getNumBytesAsUTF8());
    out.writeByte (0);
    return out.getMemoryBlock();
}
} // namespace testchunk
