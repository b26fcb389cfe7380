#pragma once

#include <memory>

namespace Holmvaren::js {

class Project;

// The mixin of the script project object and every wrapper: the script
// project object that owns it and a weak reference to the project object it
// stands for. Never owning.
template <typename T>
class RawObject
{
public:
    RawObject(Project *project, const std::shared_ptr<T> &raw) : mProject(project), mRaw(raw) {}

    // The object, or null when it is gone.
    std::shared_ptr<T> lock() const { return mRaw.lock(); }
    Project *project() const { return mProject; }
    // Drops the reference: the object counts as gone from now on.
    void release() { mRaw.reset(); }

private:
    Project *mProject;
    std::weak_ptr<T> mRaw;
};

} // namespace Holmvaren::js
