/*
 * Recognises WaveNet configs with one fixed 23-layer LeakyReLU layout and runs them through a
 * model whose sizes are compile-time constants. matches_a2_shape checks the JSON key by key
 * against the constant tables, create_a2_fast_config turns a match into an A2FastConfig, and its
 * create builds A2FastModel<3> or A2FastModel<8>. The model reads its flat weight list once in the
 * constructor. Each block then scales the input into every channel and passes it through the 23
 * layers; each layer adds its activations into a shared head accumulator and updates the signal in
 * place, and a 16-tap head finishes the block. Each layer and the head keep past frames in a
 * FrameRing so taps read contiguous memory; setMaxBufferSize must size all buffers before process,
 * which calls it itself for an oversized block.
 */
#include "engine/wavenet/a2_fast.h"

#include "engine/dsp.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

// GCC and Clang on x86 get a second copy of the kernels built for AVX2 and FMA,
// picked once per model from the running CPU; the baseline build stays
// runnable on every x86-64-v2 machine.
#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
    #define NAM_A2_HAVE_AVX2_KERNELS 1
    // always_inline forces the kernels into their callers, so each dispatch entry point gets its
    // own copy built for its own instruction set.
    #define NAM_A2_INLINE inline __attribute__ ((always_inline))
    #define NAM_A2_RESTRICT __restrict__
    // Fully unrolls the channel, frame and tap loops, whose counts are compile-time constants of
    // at most 16, so a tile's sums can stay in registers.
    #define NAM_A2_UNROLL _Pragma ("GCC unroll 16")
#else
    // Elsewhere the plain-array Vec below is used and only the baseline kernels exist.
    #define NAM_A2_HAVE_AVX2_KERNELS 0
    #define NAM_A2_INLINE inline
    #define NAM_A2_RESTRICT
    #define NAM_A2_UNROLL
#endif

namespace nam
{
namespace wavenet
{
namespace a2_fast
{
namespace
{
// The fixed layout: 23 layers, a head reading the current frame and 15 before it, and the slope
// every activation must carry.
constexpr int numLayers = 23;
constexpr int headTaps = 16;
constexpr int headLookback = headTaps - 1;
constexpr float leakySlope = 0.01f;

// matches_a2_shape requires the config's kernel_sizes and dilations to equal these entry for
// entry, and the model constructor copies them into each LayerRecord.
constexpr std::array<int, numLayers> kernelSizes { 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 15, 15, 6, 6, 6, 6, 6, 6, 6 };
constexpr std::array<int, numLayers> dilations { 1, 3, 7, 17, 41, 101, 239, 1, 3, 7, 17, 41, 101, 239,
                                                 1, 13, 1, 3, 7, 17, 41, 101, 239 };

// Each layer looks back (kernel - 1) x dilation frames. Each run of seven six-tap layers gives 5 x
// (1+3+7+17+41+101+239) = 2045, three runs give 6135, and the two 15-tap layers add 14 x 1 + 14 x
// 13 = 196, for a total of 6331.
constexpr int receptiveOffsetSum()
{
    int sum = 0;
    for (int l = 0; l < numLayers; ++l)
        sum += (kernelSizes[(size_t) l] - 1) * dilations[(size_t) l];
    return sum;
}

// One current sample, 6331 frames of layer look-back and 15 of head look-back: 1 + 6331 + 15 =
// 6347, the count getPrewarmSamples reports.
constexpr int prewarmSamples = 1 + receptiveOffsetSum() + headLookback;
static_assert (prewarmSamples == 6347, "the A2 receptive field");

// Smallest power of two not below value, so FrameRing can wrap indices with a mask; e.g. 1707
// gives 2048, and zero or negative gives 1.
int nextPowerOfTwo (int value)
{
    int size = 1;
    while (size < value)
        size *= 2;
    return size;
}

// Only an array of exactly 23 integers equal to the table passes; a float such as 6.0 fails
// is_number_integer and so rejects the config.
bool equalsIntTable (const nlohmann::json& config, const char* key, const std::array<int, numLayers>& table)
{
    const auto found = config.find (key);
    if (found == config.end() || ! found->is_array() || found->size() != (size_t) numLayers)
        return false;
    for (size_t i = 0; i < table.size(); ++i)
    {
        const auto& entry = (*found)[i];
        if (! entry.is_number_integer() || entry.get<long long>() != table[i])
            return false;
    }
    return true;
}

// A missing negative_slope reads as 0 and fails the comparison with 0.01.
bool isA2Activation (const nlohmann::json& entry)
{
    if (! entry.is_object() || entry.value ("type", std::string()) != "LeakyReLU")
        return false;
    const float slope = entry.value ("negative_slope", 0.0f);
    return std::fabs (slope - leakySlope) <= 1.0e-7f; // false for NaN
}

// A single shared activation object, which the generic parser would copy to every layer, is
// rejected here; 23 array entries are required.
bool all_activations_a2 (const nlohmann::json& layerArray)
{
    const auto found = layerArray.find ("activation");
    if (found == layerArray.end() || ! found->is_array() || found->size() != (size_t) numLayers)
        return false;
    return std::all_of (found->begin(), found->end(), isA2Activation);
}

bool absentOrNull (const nlohmann::json& object, const char* key)
{
    const auto found = object.find (key);
    return found == object.end() || found->is_null();
}

// Requires exactly one layer array, no post-stack head and no condition DSP (absent or null), a
// numeric head_scale, and in_channels 1 or absent.
bool topLevelMatches (const nlohmann::json& config)
{
    if (! config.is_object())
        return false;
    const auto layers = config.find ("layers");
    if (layers == config.end() || ! layers->is_array() || layers->size() != 1)
        return false;
    if (! absentOrNull (config, "head") || ! absentOrNull (config, "condition_dsp"))
        return false;
    // Only the presence and type of head_scale are checked; the model's scale is the last float of
    // the weight list.
    const auto headScale = config.find ("head_scale");
    if (headScale == config.end() || ! headScale->is_number())
        return false;
    return config.value ("in_channels", 1) == 1;
}

// Rejects per-layer gating, a secondary activation, a legacy gated true and an active head1x1; a
// head1x1 without an active key passes.
bool optionalKeysMatch (const nlohmann::json& array)
{
    if (! absentOrNull (array, "gating_mode") && ! all_gating_none (array["gating_mode"]))
        return false;

    const auto gated = array.find ("gated");
    if (gated != array.end() && gated->is_boolean() && gated->get<bool>())
        return false;

    if (! absentOrNull (array, "secondary_activation") && ! all_secondary_null (array["secondary_activation"]))
        return false;

    const auto head1x1 = array.find ("head1x1");
    return ! (head1x1 != array.end() && head1x1->is_object() && head1x1->value ("active", false));
}

// The layer 1x1 must be present, active and ungrouped (groups defaults to 1), and the per-array
// head must give one output from 16 taps at dilation 1 with a bias, matching the layout
// loadWeights reads.
bool mixersMatch (const nlohmann::json& array)
{
    const auto layer1x1 = array.find ("layer1x1");
    if (layer1x1 == array.end() || ! layer1x1->is_object() || ! layer1x1->value ("active", false)
        || layer1x1->value ("groups", 1) != 1)
        return false;

    const auto head = array.find ("head");
    return head != array.end() && head->is_object() && head->value ("out_channels", 0) == 1
           && head->value ("kernel_size", 0) == headTaps && head->value ("head_dilation", 1) == 1
           && head->value ("bias", false);
}

// None of the eight FiLM stages may be active, since the model holds no FiLM weights.
bool filmsInactive (const nlohmann::json& array)
{
    static const char* const keys[] = { "conv_pre_film",         "conv_post_film",       "input_mixin_pre_film",
                                        "input_mixin_post_film", "activation_pre_film",  "activation_post_film",
                                        "layer1x1_post_film",    "head1x1_post_film" };
    return std::all_of (std::begin (keys), std::end (keys), [&] (const char* key) { return film_inactive (array, key); });
}

/** Reads the flat weight list front to back, testing before every read. */
class WeightStream
{
public:
    // Keeps a reference, so the weight vector must outlive the stream; here both live within
    // loadWeights.
    explicit WeightStream (const std::vector<float>& weightsToRead) : weights (weightsToRead) {}

    float next()
    {
        if (position >= weights.size())
            throw std::runtime_error ("A2FastModel: weight stream exhausted");
        return weights[position++];
    }

    // Called after the last read, so a list longer than the layout is rejected as well as a short
    // one.
    void expectEnd() const
    {
        if (position != weights.size())
            throw std::runtime_error ("A2FastModel: weight stream has " + std::to_string (weights.size() - position)
                                      + " trailing bytes");
    }

private:
    const std::vector<float>& weights;
    size_t position = 0;
};

/** Channels padded to a whole SIMD vector: 3 channels run as 4 lanes, the
    extra lane carrying zero weights and so staying zero. */
template <int C>
constexpr int paddedChannels = C == 3 ? 4 : C;

#if NAM_A2_HAVE_AVX2_KERNELS
    // The kernels below are inlined into callers built for one instruction set,
    // so the vector calling convention of any one ISA never matters.
    #pragma GCC diagnostic ignored "-Wpsabi"

template <int P>
struct Lanes
{
    // GCC vector of P floats with lane-wise arithmetic and comparison; P is 4 or 8.
    typedef float type __attribute__ ((vector_size (P * sizeof (float))));
};

template <int P>
using Vec = typename Lanes<P>::type;

template <int P>
NAM_A2_INLINE Vec<P> load (const float* source)
{
    // memcpy keeps the load independent of the pointer's alignment, since frames begin at
    // arbitrary offsets inside a float vector.
    Vec<P> v;
    std::memcpy (&v, source, sizeof (v));
    return v;
}

template <int P>
NAM_A2_INLINE void store (float* destination, const Vec<P>& v)
{
    std::memcpy (destination, &v, sizeof (v));
}

template <int P>
NAM_A2_INLINE Vec<P> leakyRelu (const Vec<P>& z)
{
    // Lane-wise select: negative lanes are scaled by 0.01, others pass; a zero lane stays zero, so
    // padding lanes remain zero.
    return z < 0.0f ? z * leakySlope : z;
}

template <int P>
NAM_A2_INLINE float sumOfLanes (const Vec<P>& v)
{
    float sum = 0.0f;
    for (int i = 0; i < P; ++i)
        sum += v[i];
    return sum;
}
#else
// Portable fallback providing just the operators the kernels use, each a loop over the lanes.
template <int P>
struct Vec
{
    float lane[P];

    float operator[] (int i) const { return lane[i]; }
    Vec operator+ (const Vec& other) const
    {
        Vec result;
        for (int i = 0; i < P; ++i)
            result.lane[i] = lane[i] + other.lane[i];
        return result;
    }
    Vec operator* (float scale) const
    {
        Vec result;
        for (int i = 0; i < P; ++i)
            result.lane[i] = lane[i] * scale;
        return result;
    }
    Vec operator* (const Vec& other) const
    {
        Vec result;
        for (int i = 0; i < P; ++i)
            result.lane[i] = lane[i] * other.lane[i];
        return result;
    }
};

template <int P>
inline Vec<P> load (const float* source)
{
    Vec<P> v;
    std::memcpy (v.lane, source, sizeof (v.lane));
    return v;
}

template <int P>
inline void store (float* destination, const Vec<P>& v)
{
    std::memcpy (destination, v.lane, sizeof (v.lane));
}

template <int P>
inline Vec<P> leakyRelu (Vec<P> z)
{
    for (auto& x : z.lane)
        x = x < 0.0f ? x * leakySlope : x;
    return z;
}

template <int P>
inline float sumOfLanes (Vec<P> v)
{
    float sum = 0.0f;
    for (int i = 0; i < P; ++i)
        sum += v.lane[i];
    return sum;
}
#endif

/** A power-of-two ring of frames of P floats whose first frames are mirrored
    behind its end, so that every read window of up to windowFrames frames is
    one contiguous run. */
template <int P>
struct FrameRing
{
    // size frames of P floats, followed by mirrored frames that repeat the first ones.
    std::vector<float> frames;
    int size = 1;
    // size - 1; index & mask wraps any index, negative ones included, e.g. -3 & 2047 = 2045.
    int mask = 0;
    // Frame where the next write begins.
    int writeIndex = 0;
    int mirrored = 0;

    // Sizes the ring for the look-back plus a whole block and zeroes it, discarding any earlier
    // history. E.g. look-back 1195 and block 512 give 1707, rounded to 2048 frames plus 512
    // mirrored ones. Writing starts at lookback so the first block's oldest tap sits at frame 0.
    void prepare (int lookback, int maxBlockSize, int windowFrames)
    {
        mirrored = windowFrames;
        size = nextPowerOfTwo (std::max (1, lookback + maxBlockSize));
        mask = size - 1;
        frames.assign ((size_t) (size + windowFrames) * P, 0.0f);
        writeIndex = lookback;
    }

    /** Writes n frames at the write index, wrapping, and refreshes the mirror. */
    NAM_A2_INLINE void write (const float* NAM_A2_RESTRICT block, int n)
    {
        // first frames fit before the end and the remaining n - first (possibly 0) wrap to frame
        // 0; e.g. size 2048, writeIndex 2000, n 100 puts 48 at the end and 52 at the start.
        const int first = std::min (n, size - writeIndex);
        std::memcpy (frames.data() + (size_t) writeIndex * P, block, sizeof (float) * (size_t) (first * P));
        std::memcpy (frames.data(), block + (size_t) first * P, sizeof (float) * (size_t) ((n - first) * P));
        // Both written ranges are re-copied into the mirror wherever they fall within its leading
        // frames, so a window that runs past the end reads fresh data.
        mirror (writeIndex, writeIndex + first);
        mirror (0, n - first);
        writeIndex = (writeIndex + n) & mask;
    }

    /** Frame where the block written last begins. */
    int blockStart (int n) const { return (writeIndex - n) & mask; }

    // Reading up to mirrored frames onward from the returned pointer stays inside the buffer
    // because of the mirror copy.
    const float* frameAt (int index) const { return frames.data() + (size_t) (index & mask) * P; }

private:
    void mirror (int begin, int end)
    {
        // Only the leading mirrored frames have copies.
        end = std::min (end, mirrored);
        if (begin < end)
            std::memcpy (frames.data() + (size_t) (size + begin) * P, frames.data() + (size_t) begin * P,
                         sizeof (float) * (size_t) ((end - begin) * P));
    }
};

/** One layer; every weight vector holds P lanes, one per output channel. */
template <int C>
struct LayerRecord
{
    static constexpr int P = paddedChannels<C>;

    int kernelSize = 0;
    int dilation = 0;
    // How far back the oldest tap reaches: (kernelSize - 1) x dilation frames.
    int receptiveOffset = 0;
    // Lanes for outputs beyond C stay zero, so padded lanes compute zero.
    std::vector<float> convWeights; // [tap][input][output]
    std::array<float, P> convBias {};
    std::array<float, P> mixin {};
    // Row i holds the P output weights for input channel i, so the residual is a sum of C scaled
    // vectors.
    std::array<float, C * P> layer1x1 {}; // [input][output]
    std::array<float, P> layer1x1Bias {};
    FrameRing<P> history;
};

/** The A2 WaveNet with its sizes fixed at compile time. Signals are frames of
    P floats (C channels, padded); each layer's taps read contiguous windows of
    its ring, and frames are worked in register tiles over time. */
template <int C>
class A2FastModel : public DSP
{
    static constexpr int P = paddedChannels<C>;

public:
    // Fixed sizes come from the tables, and conv weights are zeroed before loading so that padded
    // output lanes keep zero weights.
    A2FastModel (const std::vector<float>& weights, double expectedSampleRate) : DSP (1, 1, expectedSampleRate)
    {
        for (int l = 0; l < numLayers; ++l)
        {
            auto& layer = layers[(size_t) l];
            layer.kernelSize = kernelSizes[(size_t) l];
            layer.dilation = dilations[(size_t) l];
            layer.receptiveOffset = (layer.kernelSize - 1) * layer.dilation;
            layer.convWeights.assign ((size_t) (layer.kernelSize * C * P), 0.0f);
        }
        loadWeights (weights);
#if NAM_A2_HAVE_AVX2_KERNELS
        // The running CPU is checked once per model; without both features the pointer stays at
        // the baseline kernels.
        if (__builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma"))
            runBlock = &runBlockAvx2Fma;
#endif
    }

    int getPrewarmSamples() override { return prewarmSamples; }

    // Reallocates every block buffer and re-prepares all rings, zeroing all history. Each layer
    // ring mirrors a block's worth of frames so every tap window is contiguous.
    void setMaxBufferSize (int maxBufferSize) override
    {
        DSP::setMaxBufferSize (maxBufferSize);
        const auto frames = (size_t) std::max (0, maxBufferSize);
        layerSignal.assign (frames * P, 0.0f);
        headAccumulator.assign (frames * P, 0.0f);
        inputCopy.assign (frames, 0.0f);
        outputBuffer.assign (frames, 0.0f);
        for (auto& layer : layers)
            layer.history.prepare (layer.receptiveOffset, maxBufferSize, maxBufferSize);
        // The head reads its 15 frames of history and the block in one window.
        headRing.prepare (headLookback, maxBufferSize, maxBufferSize + headLookback);
    }

    // Empty blocks do nothing, and a block longer than the prepared size calls setMaxBufferSize,
    // which also clears the history. Input is copied first because every layer reads inputCopy for
    // its mixin.
    void process (float** input, float** output, int numFrames) override
    {
        if (numFrames <= 0)
            return;
        if (numFrames > mMaxBufferSize)
            setMaxBufferSize (numFrames);

        std::copy (input[0], input[0] + numFrames, inputCopy.data());
        runBlock (*this, numFrames);
        std::copy (outputBuffer.data(), outputBuffer.data() + numFrames, output[0]);
    }

private:
    // Flat order: C rechannel gains; then, for each layer, its conv weights, conv bias, mixin, 1x1
    // matrix and 1x1 bias; then C x 16 head weights, head bias and head scale. For C = 3 that is 3
    // + 21 x 72 + 2 x 153 + 48 + 2 = 1871 floats, and any other length throws.
    void loadWeights (const std::vector<float>& weights)
    {
        WeightStream stream (weights);
        for (int c = 0; c < C; ++c)
            rechannel[(size_t) c] = stream.next();
        for (auto& layer : layers)
            loadLayer (layer, stream);
        for (int i = 0; i < C; ++i)
            for (int j = 0; j < headTaps; ++j)
                headWeights[(size_t) (j * P + i)] = stream.next();
        headBias = stream.next();
        headScale = stream.next();
        stream.expectEnd();
    }

    static void loadLayer (LayerRecord<C>& layer, WeightStream& stream)
    {
        const int K = layer.kernelSize;
        for (int o = 0; o < C; ++o)
            for (int i = 0; i < C; ++i)
                for (int k = 0; k < K; ++k)
                    layer.convWeights[(size_t) ((k * C + i) * P + o)] = stream.next();
        for (int o = 0; o < C; ++o)
            layer.convBias[(size_t) o] = stream.next();
        for (int o = 0; o < C; ++o)
            layer.mixin[(size_t) o] = stream.next();
        for (int o = 0; o < C; ++o)
            for (int i = 0; i < C; ++i)
                layer.layer1x1[(size_t) (i * P + o)] = stream.next();
        for (int o = 0; o < C; ++o)
            layer.layer1x1Bias[(size_t) o] = stream.next();
    }

    // Eight vector lanes of SSE take two registers each: half the tile keeps
    // the sums out of memory.
    static void runBlockBaseline (A2FastModel& model, int n) { model.computeBlock<P == 8 ? 4 : 8> (n); }

#if NAM_A2_HAVE_AVX2_KERNELS
    // Compiled, together with the kernels inlined into it, for AVX2 and FMA, so it may run only
    // after the constructor's CPU check has chosen it.
    __attribute__ ((target ("avx2,fma"))) static void runBlockAvx2Fma (A2FastModel& model, int n)
    {
        model.computeBlock<8> (n);
    }
#endif

    template <int TileFrames>
    NAM_A2_INLINE void computeBlock (int n)
    {
        // Each input sample times the rechannel vector forms the first layer's input frame.
        const auto rechannelVec = load<P> (rechannel.data());
        for (int t = 0; t < n; ++t)
            store<P> (layerSignal.data() + (size_t) t * P, rechannelVec * inputCopy[(size_t) t]);
        // The head accumulator sums every layer's activations within a block, so it restarts at
        // zero.
        std::fill (headAccumulator.begin(), headAccumulator.begin() + (std::ptrdiff_t) n * P, 0.0f);

        for (auto& layer : layers)
        {
            // Only the two kernel sizes in the tables have compiled kernels, which keeps the
            // tap-loop counts constant.
            if (layer.kernelSize == 6)
                runLayer<6, TileFrames> (layer, n);
            else if (layer.kernelSize == 15)
                runLayer<15, TileFrames> (layer, n);
            else
                throw std::runtime_error ("A2FastModel: unexpected kernel_size " + std::to_string (layer.kernelSize));
        }
        runHead (n);
    }

    /** TileFrames frames per register tile: enough independent sums to hide
        the latency of the multiply-adds while the sums stay in registers. */
    template <int K, int TileFrames>
    NAM_A2_INLINE void runLayer (LayerRecord<C>& layer, int n)
    {
        // The block goes into the ring before any tile runs, because runTile adds the residual
        // into layerSignal in place. The taps read the unmodified copy, while layerSignal becomes
        // the next layer's input.
        layer.history.write (layerSignal.data(), n);

        const int start = layer.history.blockStart (n);
        const float* taps[K];
        // taps[k] is the frame tap k reads for the block's first sample; tap K-1 is the current
        // frame. E.g. K 6 and dilation 3 give offsets 15, 12, 9, 6, 3, 0.
        for (int k = 0; k < K; ++k)
            taps[k] = layer.history.frameAt (start - (K - 1 - k) * layer.dilation);

        int t = 0;
        // Full tiles first, then the leftover frames one at a time; e.g. n 21 with tiles of 8 runs
        // 2 tiles and 5 single frames.
        for (; t + TileFrames <= n; t += TileFrames)
            runTile<K, TileFrames> (layer, taps, t);
        for (; t < n; ++t)
            runTile<K, 1> (layer, taps, t);
    }

    /** Convolution, mixin, activation, head sum and residual update of T frames. */
    template <int K, int T>
    NAM_A2_INLINE void runTile (const LayerRecord<C>& layer, const float* const* taps, int t)
    {
        const float* NAM_A2_RESTRICT weights = layer.convWeights.data();
        const float* NAM_A2_RESTRICT input = inputCopy.data() + t;
        float* NAM_A2_RESTRICT signal = layerSignal.data() + (size_t) t * P;
        float* NAM_A2_RESTRICT head = headAccumulator.data() + (size_t) t * P;

        const auto bias = load<P> (layer.convBias.data());
        const auto mixin = load<P> (layer.mixin.data());
        // z[f] starts as the mixin times the raw input sample plus the conv bias, then gains each
        // tap and input channel's weight row scaled by that frame's sample.
        Vec<P> z[T];
        NAM_A2_UNROLL
        for (int f = 0; f < T; ++f)
            z[f] = mixin * input[f] + bias;

        for (int k = 0; k < K; ++k)
        {
            // Tap k's window is contiguous, so frame f of the tile lies at f x P.
            const float* NAM_A2_RESTRICT frames = taps[k] + (size_t) t * P;
            NAM_A2_UNROLL
            for (int i = 0; i < C; ++i)
            {
                const auto column = load<P> (weights + (k * C + i) * P);
                NAM_A2_UNROLL
                for (int f = 0; f < T; ++f)
                    z[f] = column * frames[f * P + i] + z[f];
            }
        }

        const auto residualBias = load<P> (layer.layer1x1Bias.data());
        NAM_A2_UNROLL
        for (int f = 0; f < T; ++f)
        {
            // The activated frame is added to the head accumulator and, through the 1x1 matrix
            // plus its bias, back into the signal; only its first C lanes feed the matrix.
            const auto a = leakyRelu<P> (z[f]);
            store<P> (head + f * P, load<P> (head + f * P) + a);
            auto residual = residualBias;
            NAM_A2_UNROLL
            for (int i = 0; i < C; ++i)
                residual = load<P> (layer.layer1x1.data() + i * P) * a[i] + residual;
            store<P> (signal + f * P, load<P> (signal + f * P) + residual);
        }
    }

    /** The 16-tap head reads one contiguous window of 16 frames per output sample. */
    NAM_A2_INLINE void runHead (int n)
    {
        headRing.write (headAccumulator.data(), n);
        // The window starts 15 frames before the block, so output t uses frames t-15 to t; the
        // ring's extra 15 mirrored frames keep all n + 15 frames contiguous.
        const float* NAM_A2_RESTRICT window = headRing.frameAt (headRing.blockStart (n) - headLookback);
        for (int t = 0; t < n; ++t)
        {
            const float* NAM_A2_RESTRICT frames = window + (size_t) t * P;
            // Tap j weights frame t - 15 + j, so the last tap weights the current frame.
            auto partial = load<P> (headWeights.data()) * load<P> (frames);
            NAM_A2_UNROLL
            for (int j = 1; j < headTaps; ++j)
                partial = load<P> (headWeights.data() + j * P) * load<P> (frames + j * P) + partial;
            // Lanes are summed only at the end, and padded lanes hold zero weights; the bias is
            // added before scaling.
            outputBuffer[(size_t) t] = (headBias + sumOfLanes<P> (partial)) * headScale;
        }
    }

    std::array<LayerRecord<C>, numLayers> layers;
    std::array<float, P> rechannel {};
    std::array<float, headTaps * P> headWeights {}; // [tap][channel]
    float headBias = 0.0f;
    float headScale = 1.0f;
    FrameRing<P> headRing;
    // Signal entering the next layer, P floats per frame, updated in place by each layer.
    std::vector<float> layerSignal;
    // Sum of all layers' activations per frame, read by the head.
    std::vector<float> headAccumulator;
    std::vector<float> inputCopy;
    std::vector<float> outputBuffer;
    // Reassigned only in the constructor.
    void (*runBlock) (A2FastModel&, int) = &runBlockBaseline;
};

// Keeps only the channel count found by matching; the weights arrive at create.
class A2FastConfig : public ModelConfig
{
public:
    explicit A2FastConfig (int channelCount) : channels (channelCount) {}

    // Only 3 and 8 have compiled models, and matches_a2_shape admits no other count.
    std::unique_ptr<DSP> create (std::vector<float> weights, double expectedSampleRate) override
    {
        if (channels == 3)
            return std::make_unique<A2FastModel<3>> (weights, expectedSampleRate);
        if (channels == 8)
            return std::make_unique<A2FastModel<8>> (weights, expectedSampleRate);
        throw std::runtime_error ("A2FastConfig: unsupported channel count " + std::to_string (channels));
    }

private:
    int channels;
};
} // namespace

// Exactly 23 entries, each the string none.
bool all_gating_none (const nlohmann::json& gatingModes)
{
    if (! gatingModes.is_array() || gatingModes.size() != (size_t) numLayers)
        return false;
    return std::all_of (gatingModes.begin(), gatingModes.end(),
                        [] (const nlohmann::json& mode) { return mode.is_string() && mode.get<std::string>() == "none"; });
}

bool all_secondary_null (const nlohmann::json& secondaryActivations)
{
    if (! secondaryActivations.is_array() || secondaryActivations.size() != (size_t) numLayers)
        return false;
    return std::all_of (secondaryActivations.begin(), secondaryActivations.end(),
                        [] (const nlohmann::json& entry) { return entry.is_null(); });
}

// Absent, null or false count as inactive, and true does not.
bool film_inactive (const nlohmann::json& layerArray, const std::string& key)
{
    const auto found = layerArray.find (key);
    if (found == layerArray.end() || found->is_null())
        return true;
    if (found->is_boolean())
        return ! found->get<bool>();
    // The generic parse treats an object without "active" as active, so it is not A2.
    return found->is_object() && ! found->value ("active", true);
}

// channels is written only after every check has passed.
bool matches_a2_shape (const nlohmann::json& config, int& channels)
{
    if (! topLevelMatches (config))
        return false;

    const auto& array = config["layers"][0];
    // Input and condition must each be one channel; an absent key reads as 0 and fails.
    if (array.value ("input_size", 0) != 1 || array.value ("condition_size", 0) != 1)
        return false;
    const int channelCount = array.value ("channels", 0);
    // An absent bottleneck reads as 0, so it must be given and equal to channels.
    if (channelCount != array.value ("bottleneck", 0) || (channelCount != 3 && channelCount != 8))
        return false;

    if (! equalsIntTable (array, "kernel_sizes", kernelSizes) || ! equalsIntTable (array, "dilations", dilations)
        || ! all_activations_a2 (array) || ! optionalKeysMatch (array) || ! mixersMatch (array)
        || ! filmsInactive (array))
        return false;
    // Absent input groups default to 1 here.
    if (array.value ("groups_input", 1) != 1 || array.value ("groups_input_mixin", 1) != 1)
        return false;
    if (! absentOrNull (array, "slimmable"))
        return false;

    channels = channelCount;
    return true;
}

// Re-runs the shape test, so any config may be passed; the sample rate is not needed until create.
std::unique_ptr<ModelConfig> create_a2_fast_config (const nlohmann::json& config, double /*expectedSampleRate*/)
{
    int channels = 0;
    if (! matches_a2_shape (config, channels))
        throw std::runtime_error ("create_a2_fast_config: config does not match A2 shape");
    return std::make_unique<A2FastConfig> (channels);
}
} // namespace a2_fast
} // namespace wavenet
} // namespace nam
