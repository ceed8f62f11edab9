#pragma once

#include <array>
#include <vector>

/** One capture of a morph bank and where it sits on the knobs. */
struct MorphPoint
{
    int gainIndex = 0;
    int trebleIndex = 0;
    int bassIndex = 0;
    float gainPosition = 0.0f;
    float bassPosition = 0.0f;
    const char* data = nullptr;
    int size = 0;
    float levelGain = 1.0f;
};

/** The captures of a bank that share a treble index, triangulated over
    (gain position, bass position); triangles index into `points`. */
struct MorphLayer
{
    int treble = 0;
    std::vector<int> points;
    std::vector<std::array<int, 3>> triangles;
};

/** A capture index with its mixing weight. */
struct NeighbourWeight
{
    int capture = -1;
    float weight = 0.0f;
};

/** A short list of neighbours that never allocates. */
struct NeighbourList
{
    static constexpr int capacity = 16;

    std::array<NeighbourWeight, capacity> items {};
    int count = 0;

    void add (int capture, float weight) noexcept;
    /** Adds the weight to an entry of the same capture, or appends while
        fewer than `limit` are held. */
    void merge (int capture, float weight, int limit) noexcept;
    bool contains (int capture) const noexcept;
    float total() const noexcept;
    void scale (float factor) noexcept;
    /** Divides by the total when it exceeds 1e-9. */
    void normalise() noexcept;
    /** Keeps the `limit` largest weights in descending order (earlier entries win ties). */
    void keepLargest (int limit) noexcept;
};

/** A bank of captures: a grid addressed through treble layers and their
    triangles, or a one-dimensional row walked by one knob. */
struct MorphBank
{
    enum class Kind { grid, oneDimensional };

    std::vector<MorphPoint> points;
    std::vector<MorphLayer> layers;
    int minGain = 0, maxGain = 0;
    int minTreble = 0, maxTreble = 0;
    int minBass = 0, maxBass = 0;
    Kind kind = Kind::grid;

    void clear();
    /** Index ranges over the points (all 0 for an empty bank). */
    void takeRangesFromPoints();
    /** One triangulated layer per distinct treble index, ascending. */
    void buildLayers();
};

/** Bowyer-Watson triangulation of points at (gain position, bass position). */
std::vector<std::array<int, 3>> triangulateLayer (const MorphBank& bank, const std::vector<int>& layerPoints);

/** Up to three neighbours at (x gain, y bass) in a layer, as bank point
    indices; `outside` tells that no triangle held the position. */
void barycentricWeights (const MorphBank& bank, const MorphLayer& layer, float x, float y, NeighbourList& out, bool& outside) noexcept;

/** Weights over a grid bank between the two layers around the treble
    position, at most `maxCount` of them. */
void gridNeighbours (const MorphBank& bank, float gain, float treble, float bass, int maxCount, NeighbourList& out) noexcept;

/** One or two neighbours along a one-dimensional bank. */
void oneDimensionalNeighbours (const MorphBank& bank, float position, NeighbourList& out) noexcept;

/** Index of the layer whose treble value is nearest the given one (the first on ties), -1 with no layers. */
int nearestLayer (const MorphBank& bank, float trebleValue) noexcept;
