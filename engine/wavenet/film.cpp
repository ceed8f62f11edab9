/*
 * Modulates a signal by its condition. A 1x1 convolution turns the condition into per-channel,
 * per-frame scale amounts, and with shift it also yields offset amounts stacked below them; these
 * are applied to the signal's first dim rows. setMaxBufferSize must run before process, because it
 * sizes both the convolution and the output buffer.
 */
#include "engine/wavenet/film.h"

namespace nam
{
namespace wavenet
{
FiLM::FiLM (int conditionSize, int numChannels, bool withShift, int groups)
    : conv (conditionSize, withShift ? 2 * numChannels : numChannels, true, groups), shift (withShift),
      dim (numChannels)
{
}

void FiLM::setMaxBufferSize (int maxBufferSize)
{
    conv.setMaxBufferSize (maxBufferSize);
    output.resize (dim, maxBufferSize);
    output.setZero();
}

void FiLM::process (const Eigen::Ref<const Eigen::MatrixXf>& signal, const Eigen::Ref<const Eigen::MatrixXf>& condition,
                    int numFrames)
{
    conv.process (condition, numFrames);
    const auto& amounts = conv.getOutput();
    auto out = output.leftCols (numFrames);
    // With shift, the convolution yields 2 x dim rows: rows 0 to dim-1 scale the signal and rows
    // dim to 2·dim-1 are added after.
    out = amounts.topLeftCorner (dim, numFrames).cwiseProduct (signal.topLeftCorner (dim, numFrames));
    if (shift)
        out += amounts.block (dim, 0, dim, numFrames);
}

void FiLM::processInPlace (Eigen::Ref<Eigen::MatrixXf> signal, const Eigen::Ref<const Eigen::MatrixXf>& condition,
                           int numFrames)
{
    process (signal, condition, numFrames);
    // process fills the separate output buffer, so the signal is fully read before it is
    // overwritten here.
    signal.topLeftCorner (dim, numFrames) = output.leftCols (numFrames);
}
} // namespace wavenet
} // namespace nam
