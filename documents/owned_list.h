#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace zn {

// An ordered list that owns its items: freeing the list frees them.
template <typename T>
class kOwnedList {
public:
    kOwnedList() = default;
    kOwnedList(const kOwnedList&) = delete;
    kOwnedList& operator=(const kOwnedList&) = delete;
    virtual ~kOwnedList() = default;

    // Appends the item and returns it, typed as it was given.
    template <typename U>
    U& Add(std::unique_ptr<U> aItem) {
        U& item = *aItem;
        fItems.push_back(std::move(aItem));
        return item;
    }

    size_t Count() const { return fItems.size(); }
    bool Empty() const { return fItems.empty(); }
    T& operator[](size_t aIndex) const { return *fItems[aIndex]; }

    auto begin() const { return fItems.begin(); }
    auto end() const { return fItems.end(); }

private:
    std::vector<std::unique_ptr<T>> fItems;
};

}  // namespace zn
