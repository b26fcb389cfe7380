#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

#include <QCoreApplication>
#include <QObject>
#include <QThread>

// List helpers shared by the project's sources.
namespace project_lists {

// Moves object to the application's thread; call from the object's own thread.
inline void moveToApplicationThread(QObject *object)
{
    if (QCoreApplication *app = QCoreApplication::instance())
        object->moveToThread(app->thread());
}

// The objects whose rendered flag is set, in list order.
template <class T> std::vector<std::shared_ptr<T>> rendered(const std::vector<std::shared_ptr<T>> &list)
{
    std::vector<std::shared_ptr<T>> result;
    std::copy_if(list.begin(), list.end(), std::back_inserter(result), [](const auto &o) { return o->rendered; });
    return result;
}

// Erases every entry that is object, keeping the order of the others.
template <class T> void eraseAll(std::vector<std::shared_ptr<T>> &list, const T *object)
{
    list.erase(std::remove_if(list.begin(), list.end(), [object](const auto &o) { return o.get() == object; }),
               list.end());
}

// The smallest non-negative id that no object of list carries.
template <class T> int smallestFreeId(const std::vector<std::shared_ptr<T>> &list)
{
    int candidate = 0;
    while (std::any_of(list.begin(), list.end(), [candidate](const auto &o) { return o->id() == candidate; }))
        ++candidate;
    return candidate;
}

// Moves count entries from `from` to stand before the entry at `to`;
// indices beyond the size count as the size. A destination inside the block
// leaves the list unchanged.
template <class T> void moveBlock(std::vector<T> &list, std::size_t from, std::size_t count, std::size_t to)
{
    const std::size_t n = list.size();
    from = std::min(from, n);
    to = std::min(to, n);
    const std::size_t end = from + std::min(count, n - from);
    if (from < to) {
        if (to < end)
            return;
        std::rotate(list.begin() + from, list.begin() + end, list.begin() + to);
    } else {
        std::rotate(list.begin() + to, list.begin() + from, list.begin() + end);
    }
}

} // namespace project_lists
