/*
 * Checks that StateXml accepts saved state only when it is well formed and rooted in the expected
 * type, whether it comes from a host state block or from a preset file. A small helper builds each
 * block, so a case can change one field (magic, stored length or text) while the rest stays valid.
 * Preset files go into a fresh temporary folder and are read back. One is then rewritten with
 * writeStateFile and compared, so the folder must be created first, and it is removed at the end.
 */
#include "rig/processor/StateXml.h"

#include <gtest/gtest.h>

namespace
{
const juce::Identifier type { "PARAMETERS" };

// Lays out a state block as four magic bytes, the stored length as a little-endian 32-bit integer,
// the UTF-8 text and one terminating zero byte. storedLength is written as given even when it
// disagrees with the text, which the length cases rely on.
juce::MemoryBlock block (const char* magic, juce::int32 storedLength, const juce::String& text)
{
    juce::MemoryBlock data;
    data.append (magic, 4);
    const auto length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) storedLength);
    data.append (&length, 4);
    data.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
    data.append ("", 1);
    return data;
}
} // namespace

TEST (StateXml, ReadsOnlyWellFormedStateBlocks)
{
    const juce::String good = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><PARAMETERS sv=\"62\"><PARAM id=\"mix\" value=\"0.5\"/></PARAMETERS>";
    const auto goodLength = (juce::int32) good.getNumBytesAsUTF8();
    struct Case
    {
        const char* name;
        juce::MemoryBlock data;
        bool accepted;
    };
    // Each case changes one thing from the well-formed block. For example, goodLength - 13 drops
    // exactly the closing "</PARAMETERS>" tag, so the text ends after the child. 1 << 30 claims
    // far more bytes than exist, yet that block is still accepted.
    const Case cases[] = {
        { "well formed", block ("VC2!", goodLength, good), true },
        { "length beyond the data is cut to it", block ("VC2!", 1 << 30, good), true },
        { "wrong magic", block ("VC3!", goodLength, good), false },
        { "zero length", block ("VC2!", 0, good), false },
        { "negative length", block ("VC2!", -5, good), false },
        { "truncated text", block ("VC2!", 20, good), false },
        { "truncated after a child", block ("VC2!", goodLength - 13, good), false },
        { "not XML", block ("VC2!", 9, "PARAMETERS"), false },
        { "other root", block ("VC2!", 12, "<NOT_PARAMS/>"), false },
        { "root in other case", block ("VC2!", 14, "<parameters/>"), false },
        { "header only", juce::MemoryBlock ("VC2!\x10\0\0\0", 8), false },
        { "document type", block ("VC2!", 200, "<!DOCTYPE PARAMETERS [<!ENTITY a \"b\">]><PARAMETERS x=\"&a;\"/>"), false },
        { "external entity", block ("VC2!", 200, "<!DOCTYPE p SYSTEM \"/etc/passwd\"><PARAMETERS x=\"&p;\"/>"), false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto tree = zantho::StateXml::readStateBlock (c.data.getData(), (int) c.data.getSize(), type);
        EXPECT_EQ (tree.isValid(), c.accepted);
        if (c.accepted)
            EXPECT_EQ (tree.getChildWithProperty ("id", "mix").getProperty ("value").toString(), "0.5");
    }
    // A null pointer is rejected even when the size is nonzero.
    EXPECT_FALSE (zantho::StateXml::readStateBlock (nullptr, 100, type).isValid());
}

TEST (StateXml, ReadsPresetFilesWithATagOfAnyCaseAndACap)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("zantho-statexml", {});
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("p.grunto");

    // A lower-case root tag is accepted in preset files, and the tree that comes back is given the
    // state type.
    ASSERT_TRUE (file.replaceWithText ("<parameters uiW=\"900\"><PARAM id=\"mix\" value=\"0.2\"/></parameters>"));
    const auto tree = zantho::StateXml::readStateFile (file, type);
    ASSERT_TRUE (tree.isValid());
    EXPECT_EQ (tree.getType(), type) << "the tree takes the state type";
    EXPECT_EQ ((int) tree.getProperty ("uiW"), 900);
    EXPECT_EQ (tree.getNumChildren(), 1);

    // The attribute alone is maximumTextBytes long, so with the tag around it the file is a few
    // bytes over the cap.
    ASSERT_TRUE (file.replaceWithText ("<PARAMETERS a=\"" + juce::String::repeatedString ("x", zantho::StateXml::maximumTextBytes) + "\"/>"));
    EXPECT_FALSE (zantho::StateXml::readStateFile (file, type).isValid()) << "beyond the cap";

    ASSERT_TRUE (file.replaceWithText ("<OTHER/>"));
    EXPECT_FALSE (zantho::StateXml::readStateFile (file, type).isValid());
    EXPECT_FALSE (zantho::StateXml::readStateFile (folder.getChildFile ("missing.grunto"), type).isValid());
    // A folder path is rejected just like a missing file.
    EXPECT_FALSE (zantho::StateXml::readStateFile (folder, type).isValid());

    ASSERT_TRUE (zantho::StateXml::writeStateFile (tree, file));
    const auto written = file.loadFileAsString();
    // The written file starts with the XML declaration followed by a CRLF line break.
    EXPECT_TRUE (written.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    EXPECT_TRUE (zantho::StateXml::readStateFile (file, type).isEquivalentTo (tree));
    folder.deleteRecursively();
}
