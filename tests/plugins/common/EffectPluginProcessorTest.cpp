/*
 * Tests the shared EffectPluginProcessor base through TestEffect, a minimal subclass with one bool
 * and one float parameter. It covers the state chunk written by getStateInformation: a four-byte
 * tag, a little-endian length, one line of XML and a trailing zero byte. It also checks restoring
 * such a chunk, leaving the state unchanged when a chunk is broken, and resetting parameters a
 * chunk omits to their defaults. The remaining checks cover the bus rules of both Layouts modes,
 * the shell's fixed answers, and the floating-point control register, which must differ only while
 * processEffect runs.
 */
#include "plugins/common/EffectPluginProcessor.h"

#include "plugins/common/ProcessorProbe.h"
#include "plugins/common/StateChunk.h"

#include <gtest/gtest.h>

#include <xmmintrin.h>

namespace
{
// processEffect records the SSE control register, so a test can see what the base class sets
// around the effect.
class TestEffect : public EffectPluginProcessor
{
public:
    explicit TestEffect (Layouts layouts = Layouts::monoOrStereo) : EffectPluginProcessor (createLayout(), layouts) {}

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "fx_on", 1 }, "On", true));
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "fx_level", 1 }, "Level",
                                                                 juce::NormalisableRange<float> (-24.0f, 24.0f, 0.1f), 0.0f));
        return layout;
    }

    const juce::String getName() const override { return "Test"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }

    unsigned int statusInBlock = 0;

private:
    void processEffect (juce::AudioBuffer<float>&) noexcept override
    {
        statusInBlock = _mm_getcsr();
    }
};

void setPlain (TestEffect& fx, const char* id, float value)
{
    processorprobe::setPlainValue (fx.parameters, id, value);
}

float plain (TestEffect& fx, const char* id)
{
    // The raw value is the plain parameter value, for example -7.3 for fx_level rather than its
    // normalised form.
    return fx.parameters.getRawParameterValue (id)->load();
}

juce::MemoryBlock chunkOf (TestEffect& fx)
{
    juce::MemoryBlock block;
    fx.getStateInformation (block);
    return block;
}

} // namespace

TEST (EffectPluginProcessorTest, ChunkIsMagicLengthOneLineOfXmlAndAZero)
{
    TestEffect fx;
    const auto chunk = chunkOf (fx);
    const auto* bytes = static_cast<const unsigned char*> (chunk.getData());
    // The minimum is 4 tag bytes, 4 length bytes and the trailing zero, so more than 9 bytes means
    // some XML is present.
    ASSERT_GT (chunk.getSize(), 9u);

    EXPECT_EQ (juce::String (reinterpret_cast<const char*> (bytes), 4), "VC2!");
    // The length field counts only the XML text: the total size minus the 8 header bytes and the
    // final zero.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) chunk.getSize() - 9);
    EXPECT_EQ (bytes[chunk.getSize() - 1], 0);

    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes + 8), (int) chunk.getSize() - 9);
    // The declaration and the root are joined by a single space with no line break, which keeps
    // the whole document on one line.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS"));
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getNumChildElements(), 2);
    for (auto* child : xml->getChildIterator())
    {
        EXPECT_TRUE (child->hasTagName ("PARAM"));
        // The defaults are fx_on true, stored as 1, and fx_level 0.
        const auto defaultValue = child->getStringAttribute ("id") == "fx_on" ? 1.0 : 0.0;
        EXPECT_EQ (child->getDoubleAttribute ("value"), defaultValue);
    }
}

TEST (EffectPluginProcessorTest, RestoringOwnChunkGivesBackValuesAndEditorProperties)
{
    TestEffect source;
    setPlain (source, "fx_on", 0.0f);
    setPlain (source, "fx_level", -7.3f);
    // A non-parameter property on the state tree must travel in the chunk alongside the parameter
    // values.
    source.parameters.state.setProperty ("m0_inv", 0.25, nullptr);

    TestEffect target;
    const auto chunk = chunkOf (source);
    target.setStateInformation (chunk.getData(), (int) chunk.getSize());

    EXPECT_EQ (plain (target, "fx_on"), 0.0f);
    EXPECT_FLOAT_EQ (plain (target, "fx_level"), -7.3f);
    EXPECT_EQ ((double) target.parameters.state.getProperty ("m0_inv"), 0.25);
}

TEST (EffectPluginProcessorTest, BrokenChunksChangeNothing)
{
    const juce::String good ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS><PARAM id=\"fx_level\" value=\"5\"/></PARAMETERS>");
    const auto goodLength = (juce::uint32) good.getNumBytesAsUTF8();

    struct Case
    {
        const char* name;
        juce::MemoryBlock chunk;
    };
    auto wrongMagic = testchunk::make (good, goodLength);
    // Each case breaks one thing in an otherwise valid chunk; here it is the first tag byte.
    static_cast<char*> (wrongMagic.getData())[0] = 'X';
    auto eightBytes = testchunk::make (good, goodLength);
    // Cutting the chunk to 8 bytes leaves the header and no text at all.
    eightBytes.setSize (8);

    const Case cases[] = {
        { "eight bytes", eightBytes },
        { "wrong magic", wrongMagic },
        { "zero length", testchunk::make (good, 0) },
        { "top bit set", testchunk::make (good, 0x80000000u | goodLength) },
        { "wrong root", testchunk::make ("<OTHER><PARAM id=\"fx_level\" value=\"5\"/></OTHER>", 48) },
        { "not xml", testchunk::make ("garbage", 7) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TestEffect fx;
        // A non-default value and an extra property are set first, so a rejected chunk must leave
        // both in place.
        setPlain (fx, "fx_level", -3.0f);
        fx.parameters.state.setProperty ("keep", 1, nullptr);
        fx.setStateInformation (c.chunk.getData(), (int) c.chunk.getSize());
        EXPECT_FLOAT_EQ (plain (fx, "fx_level"), -3.0f);
        EXPECT_TRUE (fx.parameters.state.hasProperty ("keep"));
    }
}

TEST (EffectPluginProcessorTest, LengthBeyondTheDataReadsToTheEnd)
{
    const juce::String text ("<PARAMETERS><PARAM id=\"fx_level\" value=\"5\"/></PARAMETERS>");
    // A declared length of 100000 exceeds the data, so the reader takes the text up to the end
    // instead of rejecting it. The text also has no XML declaration.
    const auto chunk = testchunk::make (text, 100000);
    TestEffect fx;
    fx.setStateInformation (chunk.getData(), (int) chunk.getSize());
    EXPECT_FLOAT_EQ (plain (fx, "fx_level"), 5.0f);
}

TEST (EffectPluginProcessorTest, EmptyOrForeignStateResetsMissingParametersToDefaults)
{
    // This state sets fx_level to 200, outside ±24, so it clamps to 24. It names an unknown
    // parameter main_in, carries an sv attribute on the root that is kept as a state property, and
    // omits fx_on, so fx_on returns to its default of 1.
    const juce::String rigState ("<PARAMETERS sv=\"62\"><PARAM id=\"fx_level\" value=\"200\"/><PARAM id=\"main_in\" value=\"3\"/></PARAMETERS>");
    const juce::String empty ("<PARAMETERS/>");

    TestEffect fx;
    setPlain (fx, "fx_on", 0.0f);
    auto chunk = testchunk::make (rigState, (juce::uint32) rigState.getNumBytesAsUTF8());
    fx.setStateInformation (chunk.getData(), (int) chunk.getSize());
    EXPECT_FLOAT_EQ (plain (fx, "fx_level"), 24.0f) << "clamped to the range";
    EXPECT_EQ (plain (fx, "fx_on"), 1.0f);
    EXPECT_EQ ((int) fx.parameters.state.getProperty ("sv"), 62);

    setPlain (fx, "fx_on", 0.0f);
    chunk = testchunk::make (empty, (juce::uint32) empty.getNumBytesAsUTF8());
    // An empty root resets every parameter to its default.
    fx.setStateInformation (chunk.getData(), (int) chunk.getSize());
    EXPECT_EQ (plain (fx, "fx_on"), 1.0f);
    EXPECT_EQ (plain (fx, "fx_level"), 0.0f);
}

TEST (EffectPluginProcessorTest, LayoutRules)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in, out;
        bool monoOrStereo, stereoOnly;
    };
    // monoOrStereo accepts matching mono or stereo buses, while stereoOnly accepts only stereo in
    // and out. Mismatched, disabled and surround layouts fail in both modes.
    const Case cases[] = {
        { Set::stereo(), Set::stereo(), true, true },
        { Set::mono(), Set::mono(), true, false },
        { Set::mono(), Set::stereo(), false, false },
        { Set::disabled(), Set::stereo(), false, false },
        { Set::create5point1(), Set::create5point1(), false, false },
    };

    const TestEffect either (EffectPluginProcessor::Layouts::monoOrStereo);
    const TestEffect stereo (EffectPluginProcessor::Layouts::stereoOnly);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.out.getDescription() + " from " + c.in.getDescription());
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (either.isBusesLayoutSupported (layout), c.monoOrStereo);
        EXPECT_EQ (stereo.isBusesLayoutSupported (layout), c.stereoOnly);
    }
}

TEST (EffectPluginProcessorTest, ShellAnswersAndDenormalsAreFlushedOnlyDuringTheBlock)
{
    TestEffect fx;
    EXPECT_EQ (fx.getNumPrograms(), 1);
    EXPECT_EQ (fx.getCurrentProgram(), 0);
    EXPECT_TRUE (fx.getProgramName (0).isEmpty());
    EXPECT_FALSE (fx.producesMidi());
    EXPECT_TRUE (fx.hasEditor());
    EXPECT_EQ (fx.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (fx.getBus (false, 0)->getName(), "Output");
    // The default layout is stereo, so there are two input channels.
    EXPECT_EQ (fx.getTotalNumInputChannels(), 2);

    const auto before = _mm_getcsr();
    juce::AudioBuffer<float> buffer (2, 16);
    juce::MidiBuffer midi;
    fx.processBlock (buffer, midi);
    // 0x8000 and 0x0040 are the SSE flush-to-zero and denormals-are-zero bits, and both must be
    // set while the effect runs.
    EXPECT_EQ (fx.statusInBlock & 0x8040u, 0x8040u);
    // After processBlock returns, the register must be back to exactly its value before the block.
    EXPECT_EQ (_mm_getcsr(), before);
}
