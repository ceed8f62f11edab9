#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace zantho
{
/** Reading the rig's state tree from outside data: the host's state block and
    preset files. Everything is parsed from text held in memory, so no part of
    the document can make the parser open another file; documents with a DTD
    (which our files never carry) and texts beyond a size cap are refused. */
namespace StateXml
{
/** Larger than any state the rig writes by orders of magnitude. */
constexpr int maximumTextBytes = 4 * 1024 * 1024;

/** The document element of the text, or null for anything refused or not XML. */
std::unique_ptr<juce::XmlElement> parse (const juce::String& text);

/** The tree inside a host state block ("VC2!", 32-bit little-endian length,
    UTF-8 text) when its root tag is exactly the given type; invalid otherwise. */
juce::ValueTree readStateBlock (const void* data, int sizeInBytes, const juce::Identifier& type);

/** The tree of a preset file when its root tag equals the type ignoring case
    (the tree then has the type as given); invalid otherwise. */
juce::ValueTree readStateFile (const juce::File& file, const juce::Identifier& type);

/** The tree as XML in the framework's default text format; false when the write failed. */
bool writeStateFile (const juce::ValueTree& tree, const juce::File& file);
} // namespace StateXml
} // namespace zantho
