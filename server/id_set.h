#pragma once
// An ordered set of platform ids that a list reply fills and later steps
// read: ids are appended while a list is applied and put in order once, at
// the first read, so a list of 10,000 devices costs one sort instead of a
// tree node allocated per id.

#include <algorithm>
#include <iterator>
#include <vector>

class id_set {
public:
    void clear() {
        ids_.clear();
        ordered_ = true;
    }
    void insert(int id) {
        ordered_ = ordered_ && (ids_.empty() || ids_.back() < id);
        ids_.push_back(id);
    }
    bool empty() const { return ids_.empty(); }
    bool contains(int id) {
        i_order();
        return std::binary_search(ids_.begin(), ids_.end(), id);
    }
    // Takes out every id that other holds.
    void erase_all_of(id_set& other) {
        i_order();
        other.i_order();
        std::vector<int> left;
        left.reserve(ids_.size());
        std::set_difference(ids_.begin(), ids_.end(), other.ids_.begin(), other.ids_.end(),
                            std::back_inserter(left));
        ids_.swap(left);
    }
    // The ids in ascending order, each once.
    const std::vector<int>& ordered() {
        i_order();
        return ids_;
    }

private:
    void i_order() {
        if (ordered_) return;
        std::sort(ids_.begin(), ids_.end());
        ids_.erase(std::unique(ids_.begin(), ids_.end()), ids_.end());
        ordered_ = true;
    }

    std::vector<int> ids_;
    bool ordered_ = true;  // ascending without repeats
};
