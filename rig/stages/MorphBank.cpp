/*
 * Mixes morph captures by position. Grid banks are split into layers of equal treble index, and
 * each layer is triangulated over its gain and bass positions. A knob position becomes weights by
 * barycentric interpolation inside a triangle, or by projection onto the nearest edge when
 * outside, and is then blended linearly between the two treble layers around it. One-dimensional
 * banks interpolate between adjacent points. NeighbourList is the fixed-capacity, allocation-free
 * list of capture and weight pairs these functions fill. buildLayers must run after point
 * positions are set, because triangulation reads them.
 */
#include "rig/stages/MorphBank.h"

#include <algorithm>
#include <cmath>
#include <set>

void NeighbourList::add (int capture, float weight) noexcept
{
    // Entries beyond the sixteen-item capacity are dropped without notice, so callers that need a
    // bound use merge or keepLargest.
    if (count < capacity)
        items[(size_t) count++] = { capture, weight };
}

void NeighbourList::merge (int capture, float weight, int limit) noexcept
{
    // Linear search finds the first matching entry; summing means a capture reached from two
    // layers or sections is held once with their combined weight.
    for (int i = 0; i < count; ++i)
    {
        if (items[(size_t) i].capture == capture)
        {
            items[(size_t) i].weight += weight;
            return;
        }
    }
    // A new capture is refused once `limit` (or capacity) entries are held, even when its weight
    // is larger than those already stored.
    if (count < std::min (limit, capacity))
        add (capture, weight);
}

bool NeighbourList::contains (int capture) const noexcept
{
    for (int i = 0; i < count; ++i)
        if (items[(size_t) i].capture == capture)
            return true;
    return false;
}

float NeighbourList::total() const noexcept
{
    float sum = 0.0f;
    for (int i = 0; i < count; ++i)
        sum += items[(size_t) i].weight;
    return sum;
}

void NeighbourList::scale (float factor) noexcept
{
    for (int i = 0; i < count; ++i)
        items[(size_t) i].weight *= factor;
}

void NeighbourList::normalise() noexcept
{
    const float sum = total();
    // A near-zero total leaves the weights as they are rather than dividing by almost nothing; an
    // empty list totals 0 and is untouched.
    if (sum > 1.0e-9f)
        scale (1.0f / sum);
}

void NeighbourList::keepLargest (int limit) noexcept
{
    // Insertion sort: stable, descending, and free of allocation.
    for (int i = 1; i < count; ++i)
    {
        const auto item = items[(size_t) i];
        int j = i;
        // Strict less-than moves an item only past smaller weights, so equal weights keep their
        // order. Example: 0.2, 0.5, 0.2 becomes 0.5, 0.2, 0.2 with the first 0.2 still ahead.
        while (j > 0 && items[(size_t) j - 1].weight < item.weight)
        {
            items[(size_t) j] = items[(size_t) j - 1];
            --j;
        }
        items[(size_t) j] = item;
    }
    // A negative limit empties the list; a limit above count keeps every entry, but still sorted.
    count = std::min (count, std::max (limit, 0));
}

void MorphBank::clear()
{
    points.clear();
    layers.clear();
    // Ranges reset to zero; kind is left as it was, so the scanners set it after clearing.
    minGain = maxGain = minTreble = maxTreble = minBass = maxBass = 0;
}

void MorphBank::takeRangesFromPoints()
{
    // An empty bank keeps whatever ranges it already had, so clear() first to get zeros.
    if (points.empty())
        return;

    minGain = maxGain = points.front().gainIndex;
    minTreble = maxTreble = points.front().trebleIndex;
    minBass = maxBass = points.front().bassIndex;
    for (const auto& p : points)
    {
        minGain = std::min (minGain, p.gainIndex);
        maxGain = std::max (maxGain, p.gainIndex);
        minTreble = std::min (minTreble, p.trebleIndex);
        maxTreble = std::max (maxTreble, p.trebleIndex);
        minBass = std::min (minBass, p.bassIndex);
        maxBass = std::max (maxBass, p.bassIndex);
    }
}

void MorphBank::buildLayers()
{
    layers.clear();
    // std::set yields each distinct treble index once in ascending order, which gridNeighbours
    // relies on when it searches for the layers around a treble value.
    std::set<int> trebles;
    for (const auto& p : points)
        trebles.insert (p.trebleIndex);

    for (int treble : trebles)
    {
        MorphLayer layer;
        layer.treble = treble;
        for (int i = 0; i < (int) points.size(); ++i)
            if (points[(size_t) i].trebleIndex == treble)
                layer.points.push_back (i);
        layer.triangles = triangulateLayer (*this, layer.points);
        if (! layer.points.empty())
            layers.push_back (std::move (layer));
    }
}

namespace
{
struct Vertex
{
    double x, y;
};

bool circumcircleContains (const Vertex& a, const Vertex& b, const Vertex& c, const Vertex& p)
{
    // A near-zero d means the three vertices are collinear, with no finite circumcircle, so the
    // point is reported as outside it.
    const double d = 2.0 * (a.x * (b.y - c.y) + b.x * (c.y - a.y) + c.x * (a.y - b.y));
    if (std::abs (d) < 1.0e-18)
        return false;

    const double a2 = a.x * a.x + a.y * a.y, b2 = b.x * b.x + b.y * b.y, c2 = c.x * c.x + c.y * c.y;
    const double ux = (a2 * (b.y - c.y) + b2 * (c.y - a.y) + c2 * (a.y - b.y)) / d;
    const double uy = (a2 * (c.x - b.x) + b2 * (a.x - c.x) + c2 * (b.x - a.x)) / d;
    const double r2 = (a.x - ux) * (a.x - ux) + (a.y - uy) * (a.y - uy);
    const double p2 = (p.x - ux) * (p.x - ux) + (p.y - uy) * (p.y - uy);
    // The tiny relative tolerance counts a point on the circle, within rounding, as inside.
    return p2 <= r2 * 1.000000001;
}
} // namespace

std::vector<std::array<int, 3>> triangulateLayer (const MorphBank& bank, const std::vector<int>& layerPoints)
{
    const int n = (int) layerPoints.size();
    // Fewer than three points give no triangles; barycentricWeights then gives the layer's first
    // point the whole weight.
    if (n <= 2)
        return {};

    std::vector<Vertex> v;
    for (int index : layerPoints)
        v.push_back ({ bank.points[(size_t) index].gainPosition, bank.points[(size_t) index].bassPosition });

    double minX = v[0].x, maxX = v[0].x, minY = v[0].y, maxY = v[0].y;
    for (const auto& p : v)
    {
        minX = std::min (minX, p.x);
        maxX = std::max (maxX, p.x);
        minY = std::min (minY, p.y);
        maxY = std::max (maxY, p.y);
    }
    // Each extent is floored at 1e-4 so a layer whose points share one coordinate still gets a
    // super-triangle of nonzero size.
    const double extent = std::max (std::max (maxX - minX, 1.0e-4), std::max (maxY - minY, 1.0e-4));
    // Super-triangle vertices sit 20 extents plus one from the centre so every real point lies
    // well inside. Example: positions spanning 0..1 give d = 21.
    const double d = 20.0 * extent + 1.0;
    const double cx = 0.5 * (minX + maxX), cy = 0.5 * (minY + maxY);
    v.push_back ({ cx - d, cy - d });
    v.push_back ({ cx, cy + d });
    v.push_back ({ cx + d, cy - d });

    // The super-triangle's vertices take indices n, n+1 and n+2, after the real points.
    std::vector<std::array<int, 3>> triangles { { n, n + 1, n + 2 } };
    // Each point in turn removes every triangle whose circumcircle holds it and refills the hole
    // by joining the point to the hole's boundary edges.
    for (int i = 0; i < n; ++i)
    {
        std::vector<std::array<int, 3>> kept;
        std::vector<std::pair<int, int>> edges;
        for (const auto& t : triangles)
        {
            if (circumcircleContains (v[(size_t) t[0]], v[(size_t) t[1]], v[(size_t) t[2]], v[(size_t) i]))
            {
                for (int e = 0; e < 3; ++e)
                {
                    const int a = t[(size_t) e], b = t[(size_t) (e + 1) % 3];
                    // Edges are stored smaller index first so the same edge from two removed
                    // triangles compares equal.
                    edges.emplace_back (std::min (a, b), std::max (a, b));
                }
            }
            else
            {
                kept.push_back (t);
            }
        }

        for (const auto& edge : edges)
            if (std::count (edges.begin(), edges.end(), edge) == 1)
                kept.push_back ({ edge.first, edge.second, i });
        triangles = std::move (kept);
    }

    std::vector<std::array<int, 3>> result;
    for (const auto& t : triangles)
        if (t[0] < n && t[1] < n && t[2] < n)
            result.push_back (t);
    return result;
}

void barycentricWeights (const MorphBank& bank, const MorphLayer& layer, float x, float y, NeighbourList& out, bool& outside) noexcept
{
    // Cleared first so the early returns report the position as inside.
    outside = false;
    if (layer.points.empty())
        return;
    if (layer.triangles.empty())
    {
        // With fewer than three points, or all on a line, there are no triangles and the first
        // point takes the whole weight.
        out.add (layer.points.front(), 1.0f);
        return;
    }

    auto at = [&] (int layerIndex) -> const MorphPoint& { return bank.points[(size_t) layer.points[(size_t) layerIndex]]; };

    for (const auto& t : layer.triangles)
    {
        const auto& a = at (t[0]);
        const auto& b = at (t[1]);
        const auto& c = at (t[2]);
        const float xA = a.gainPosition, yA = a.bassPosition, xB = b.gainPosition, yB = b.bassPosition;
        const float xC = c.gainPosition, yC = c.bassPosition;
        // d is zero for a flat triangle, which has no barycentric solution, so it is skipped.
        const float d = (yA - yC) * (xC - xB) + (yB - yC) * (xA - xC);
        if (std::abs (d) < 1.0e-9f)
            continue;

        const float wA = ((yB - yC) * (x - xC) + (y - yC) * (xC - xB)) / d;
        const float wB = ((yC - yA) * (x - xC) + (xA - xC) * (y - yC)) / d;
        const float wC = 1.0f - wA - wB;
        // The -1e-5 tolerance lets a point on a shared edge match the first triangle tested; small
        // negatives are clamped to zero, so the three may sum slightly above 1 until
        // gridNeighbours divides by the total.
        if (wA >= -1.0e-5f && wB >= -1.0e-5f && wC >= -1.0e-5f)
        {
            out.add (layer.points[(size_t) t[0]], std::max (wA, 0.0f));
            out.add (layer.points[(size_t) t[1]], std::max (wB, 0.0f));
            out.add (layer.points[(size_t) t[2]], std::max (wC, 0.0f));
            return;
        }
    }

    // No triangle held the point, so it lies outside the hull. The nearest point on any triangle
    // edge is found, and the edge's two ends share the weight by position along it.
    outside = true;
    float bestDistance = 0.0f, bestT = 0.0f;
    int bestFrom = -1, bestTo = -1;
    for (const auto& t : layer.triangles)
    {
        for (int e = 0; e < 3; ++e)
        {
            const int from = t[(size_t) e], to = t[(size_t) (e + 1) % 3];
            const auto& p = at (from);
            const auto& q = at (to);
            const float dx = q.gainPosition - p.gainPosition, dy = q.bassPosition - p.bassPosition;
            const float lengthSquared = dx * dx + dy * dy;
            // s is the clamped projection onto the edge; a zero-length edge uses its start.
            // Example: edge (0,0)-(1,0) and point (0.25,0.5) give s = 0.25, so the ends get 0.75
            // and 0.25.
            const float s = lengthSquared <= 1.0e-12f
                                ? 0.0f
                                : std::clamp (((x - p.gainPosition) * dx + (y - p.bassPosition) * dy) / lengthSquared, 0.0f, 1.0f);
            const float ex = p.gainPosition + s * dx - x, ey = p.bassPosition + s * dy - y;
            const float distance = ex * ex + ey * ey;
            // Squared distances order the same as distances; ties keep the first edge found.
            if (bestFrom < 0 || distance < bestDistance)
            {
                bestDistance = distance;
                bestT = s;
                bestFrom = from;
                bestTo = to;
            }
        }
    }
    out.add (layer.points[(size_t) bestFrom], 1.0f - bestT);
    out.add (layer.points[(size_t) bestTo], bestT);
}

void gridNeighbours (const MorphBank& bank, float gain, float treble, float bass, int maxCount, NeighbourList& out) noexcept
{
    if (bank.layers.empty())
        return;

    gain = std::clamp (gain, 0.0f, 1.0f);
    bass = std::clamp (bass, 0.0f, 1.0f);
    // The treble knob maps linearly onto the bank's treble index range, so v is in index units.
    // Example: range 5..7 and treble 0.5 give v = 6.
    const float v = (float) bank.minTreble + (float) (bank.maxTreble - bank.minTreble) * std::clamp (treble, 0.0f, 1.0f);

    const int layerCount = (int) bank.layers.size();
    int upper = layerCount - 1;
    // upper is the first layer at or above v, relying on ascending layers; when v is above every
    // layer, upper stays the last one.
    for (int i = 0; i < layerCount; ++i)
    {
        if ((float) bank.layers[(size_t) i].treble >= v)
        {
            upper = i;
            break;
        }
    }
    int lower = upper;
    // lower is the last layer at or below v up to upper, or upper itself when none is.
    for (int i = 0; i <= upper; ++i)
        if ((float) bank.layers[(size_t) i].treble <= v)
            lower = i;

    const float lowerValue = (float) bank.layers[(size_t) lower].treble;
    const float upperValue = (float) bank.layers[(size_t) upper].treble;
    // r is the blend towards the upper layer. Example: layers at 5 and 7 with v = 6 give r = 0.5.
    const float r = lower == upper ? 0.0f : std::clamp ((v - lowerValue) / (upperValue - lowerValue), 0.0f, 1.0f);

    NeighbourList merged;
    auto mergeLayer = [&] (int layerIndex, float scale)
    {
        NeighbourList corners;
        bool outside = false;
        barycentricWeights (bank, bank.layers[(size_t) layerIndex], gain, bass, corners, outside);
        for (int i = 0; i < corners.count; ++i)
        {
            const float w = corners.items[(size_t) i].weight * scale;
            if (w > 0.0f)
                merged.merge (corners.items[(size_t) i].capture, w, 6);
        }
    };
    mergeLayer (lower, 1.0f - r);
    mergeLayer (upper, r);

    const float sum = merged.total();
    // A negligible total cannot be normalised, so the first merged capture, if any, takes the full
    // weight.
    if (sum <= 1.0e-9f)
    {
        if (merged.count > 0)
            out.add (merged.items[0].capture, 1.0f);
        return;
    }
    // The first maxCount entries are kept in merge order, not by size, and divided by the total of
    // all merged weights, so they sum below 1 when some are cut.
    for (int i = 0; i < std::min (merged.count, maxCount); ++i)
        out.add (merged.items[(size_t) i].capture, merged.items[(size_t) i].weight / sum);
}

void oneDimensionalNeighbours (const MorphBank& bank, float position, NeighbourList& out) noexcept
{
    const int n = (int) bank.points.size();
    if (n == 0)
        return;
    if (n == 1)
    {
        out.add (0, 1.0f);
        return;
    }

    // Example: five points and position 0.6 give x = 2.4, i = 2, f = 0.4, so points 2 and 3 get
    // 0.6 and 0.4. Position 1 clamps i to n-2 with f = 1, giving the last point alone.
    const float x = (float) (n - 1) * std::clamp (position, 0.0f, 1.0f);
    const int i = std::clamp ((int) std::floor (x), 0, n - 2);
    const float f = std::clamp (x - (float) i, 0.0f, 1.0f);
    if (f <= 0.0f)
        out.add (i, 1.0f);
    else if (f >= 1.0f)
        out.add (i + 1, 1.0f);
    else
    {
        out.add (i, 1.0f - f);
        out.add (i + 1, f);
    }
}

int nearestLayer (const MorphBank& bank, float trebleValue) noexcept
{
    int best = -1;
    float bestDistance = 0.0f;
    for (int i = 0; i < (int) bank.layers.size(); ++i)
    {
        const float distance = std::abs ((float) bank.layers[(size_t) i].treble - trebleValue);
        // Only a strictly smaller distance replaces the best, so ties keep the earlier layer.
        if (best < 0 || distance < bestDistance)
        {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}
