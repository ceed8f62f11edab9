/*
 * Turns host state blocks and preset files into value trees through one guarded parse. That parse
 * refuses oversized text and any DTD or entity declaration, and it accepts the lenient parser's
 * result only when the text closes its root. The block reader checks its header first and the file
 * reader checks the size on disk. Both then require the expected root tag, and treeOfType returns
 * the tree under the exact requested type.
 */
#include "rig/processor/StateXml.h"

namespace zantho::StateXml
{
namespace
{
constexpr juce::uint32 blockMagic = 0x21324356; // "VC2!" read as little-endian
constexpr int blockHeaderBytes = 8;

bool closesRootElement (const juce::String& text, const juce::XmlElement& root)
{
    const auto end = text.trimEnd();
    // A self-closing ending counts only for a root without children. A truncated "<a><b/>" ends in
    // "/>", but its root has a child, so it is refused.
    return end.endsWith ("</" + root.getTagName() + ">") || (root.getNumChildElements() == 0 && end.endsWith ("/>"));
}

juce::ValueTree treeOfType (const juce::XmlElement& element, const juce::Identifier& type)
{
    auto parsed = juce::ValueTree::fromXml (element);
    if (parsed.getType() == type)
        return parsed;

    // A root matched ignoring case parses to a tree with the stored spelling, so the copy moves
    // its properties and children under the requested type.
    juce::ValueTree renamed (type);
    renamed.copyPropertiesAndChildrenFrom (parsed, nullptr);
    return renamed;
}
} // namespace

std::unique_ptr<juce::XmlElement> parse (const juce::String& text)
{
    if (text.getNumBytesAsUTF8() > (size_t) maximumTextBytes || text.containsIgnoreCase ("<!DOCTYPE")
        || text.containsIgnoreCase ("<!ENTITY"))
        return nullptr;
    juce::XmlDocument document (text);
    auto element = document.getDocumentElement();
    // The parser is lenient: it reports no error for a truncated document, so
    // the root element must be closed as well.
    if (element == nullptr || document.getLastParseError().isNotEmpty() || ! closesRootElement (text, *element))
        return nullptr;
    return element;
}

juce::ValueTree readStateBlock (const void* data, int sizeInBytes, const juce::Identifier& type)
{
    if (data == nullptr || sizeInBytes <= blockHeaderBytes)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != blockMagic)
        return {};

    const auto storedLength = (juce::int32) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (storedLength <= 0)
        return {};

    // A stored length beyond the block is cut to the bytes present: a header claiming 1000 bytes
    // on a 108-byte block reads 100.
    const auto length = std::min (storedLength, sizeInBytes - blockHeaderBytes);
    if (length > maximumTextBytes)
        return {};

    const auto element = parse (juce::String::fromUTF8 (bytes + blockHeaderBytes, length));
    if (element == nullptr || element->getTagName() != type.toString())
        return {};
    return treeOfType (*element, type);
}

juce::ValueTree readStateFile (const juce::File& file, const juce::Identifier& type)
{
    if (! file.existsAsFile() || file.getSize() > maximumTextBytes)
        return {};

    const auto element = parse (file.loadFileAsString());
    if (element == nullptr || ! element->getTagName().equalsIgnoreCase (type.toString()))
        return {};
    return treeOfType (*element, type);
}

bool writeStateFile (const juce::ValueTree& tree, const juce::File& file)
{
    const auto element = tree.createXml();
    return element != nullptr && element->writeTo (file);
}
} // namespace zantho::StateXml
