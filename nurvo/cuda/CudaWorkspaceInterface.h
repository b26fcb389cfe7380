#pragma once

#include <memory>
#include <string>
#include <vector>

class RefView;
class SrcView;

namespace nurvo::cuda {

// What the GPU solver reads of one reference view and its sources, as plain
// sizes and float arrays, and where it leaves its two results.
class AbstractWorkspaceInterface
{
public:
    virtual void refImageSize(int &width, int &height) const = 0;
    // 0 x 0 without sources; else the largest width and, separately, the largest height.
    virtual void maxSrcImageSize(int &width, int &height) const = 0;
    // Throws std::out_of_range for i outside the sources.
    virtual void srcImageSize(int i, int &width, int &height) const = 0;
    virtual const float *refK() const = 0;
    virtual const float *srcK(int i) const = 0;
    virtual const float *refKinv() const = 0;
    virtual const float *srcKinv(int i) const = 0;
    // Rotation and translation from the reference camera frame into source i's.
    virtual const float *srcR(int i) const = 0;
    virtual const float *srcT(int i) const = 0;
    virtual const float *refImage() const = 0;
    virtual const float *srcImage(int i) const = 0;
    // The solver's destinations: 3 floats resp. 1 float per reference pixel.
    virtual float *refNormal() = 0;
    virtual float *refDepth() = 0;
    // Writes a float raster as an 8-bit grey picture (stretched between its extremes).
    virtual void writeDebugImage(const float *data, int width, int height, const std::string &path) const = 0;
    virtual int size() const = 0;
};

// The interface over the views of one processing element; owns nothing.
class CudaWorkspaceInterface : public AbstractWorkspaceInterface
{
public:
    CudaWorkspaceInterface(const std::shared_ptr<RefView> &reference, const std::vector<std::shared_ptr<SrcView>> &sources);

    void refImageSize(int &width, int &height) const override;
    void maxSrcImageSize(int &width, int &height) const override;
    void srcImageSize(int i, int &width, int &height) const override;
    const float *refK() const override;
    const float *srcK(int i) const override;
    const float *refKinv() const override;
    const float *srcKinv(int i) const override;
    const float *srcR(int i) const override;
    const float *srcT(int i) const override;
    const float *refImage() const override;
    const float *srcImage(int i) const override;
    float *refNormal() override;
    float *refDepth() override;
    void writeDebugImage(const float *data, int width, int height, const std::string &path) const override;
    int size() const override;

private:
    const std::shared_ptr<RefView> &reference;
    const std::vector<std::shared_ptr<SrcView>> &sources;
};

// The grey levels of writeDebugImage: values stretched to [0, 1] between
// their extremes (a constant raster keeps its values), then times 255, rounded.
std::vector<unsigned char> debugImageLevels(const float *data, int width, int height);

} // namespace nurvo::cuda
