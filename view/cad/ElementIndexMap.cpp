#include "view/cad/ElementIndexMap.h"

#include <algorithm>

namespace cad {

bool isSingleElement(const ElementIndexMap &elements)
{
    size_t count = 0;
    for (const auto &kind : elements) {
        count += kind.second.size();
        if (count > 1)
            return false;
    }
    return count == 1;
}

const std::vector<int> &selectedIndicesOfKind(const ElementIndexMap &elements, int kind)
{
    static const std::vector<int> none;
    const auto found = elements.find(kind);
    return found == elements.end() ? none : found->second;
}

void insertElement(ElementIndexMap &elements, int kind, int index)
{
    std::vector<int> &indices = elements[kind];
    if (std::find(indices.begin(), indices.end(), index) == indices.end())
        indices.push_back(index);
}

void selectOnlyElement(ElementIndexMap &elements, int kind, int index)
{
    elements.clear();
    insertElement(elements, kind, index);
}

void removeElement(ElementIndexMap &elements, int kind, int index)
{
    const auto found = elements.find(kind);
    if (found == elements.end())
        return;
    std::vector<int> &indices = found->second;
    const auto at = std::find(indices.begin(), indices.end(), index);
    if (at == indices.end())
        return;
    indices.erase(at);
    if (indices.empty())
        elements.erase(found);
}

} // namespace cad
