#pragma once

#include "camera/mvg/Types.h"
#include "camera/mvg/features/Regions.h"

#include <map>
#include <memory>
#include <string>

namespace mvg::sfm {

// The regions of a set of views, by view id. Filled once by a subclass and
// then read from any number of threads without locks.
class Regions_Provider
{
public:
    virtual ~Regions_Provider() = default;

    // Returns the regions of a view, or null when the view has none.
    virtual std::shared_ptr<features::Regions> get(IndexT viewId) const
    {
        const auto found = cache_.find(viewId);
        return found == cache_.end() ? nullptr : found->second;
    }

    // The regions type of every view, or null when none was set.
    const features::Regions *getRegionsType() const { return region_type_.get(); }
    bool IsScalar() const { return region_type_ && region_type_->IsScalar(); }
    bool IsBinary() const { return region_type_ && region_type_->IsBinary(); }
    std::string Type_id() const { return region_type_ ? region_type_->Type_id() : std::string(); }

    // Stores the regions of a view (before the provider is shared).
    void set(IndexT viewId, std::shared_ptr<features::Regions> regions) { cache_[viewId] = std::move(regions); }
    void setRegionsType(std::unique_ptr<features::Regions> prototype) { region_type_ = std::move(prototype); }

protected:
    std::map<IndexT, std::shared_ptr<features::Regions>> cache_;
    std::unique_ptr<features::Regions> region_type_;
};

} // namespace mvg::sfm
