#pragma once

#include <vector>

namespace nam
{
/** A model whose size can be reduced at run time. Sits beside the nam::DSP
    base of a model; callers reach it by a dynamic cast from nam::DSP. */
class SlimmableModel
{
public:
    virtual ~SlimmableModel() = default;

    /** 0.0 asks for the smallest model, 1.0 for the full one. */
    virtual void setSlimmableSize (double size) = 0;

    /** Ascending size values at which the model switches to its next step. */
    virtual std::vector<double> getSizeThresholds() const = 0;
};
} // namespace nam
