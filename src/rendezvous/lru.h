// A table with a cap, that keeps its entries in the order they were last touched, so that when it
// is full the one untouched longest is let go, and entries untouched too long are found from the
// end. Lookups by key are hashed.
#pragma once

#include <cstddef>
#include <list>
#include <unordered_map>
#include <utility>

namespace veltrach::rendezvous {

template <typename Key, typename Value, typename Hash = std::hash<Key>>
class LruTable {
 public:
  using Entry = std::pair<Key, Value>;

  explicit LruTable(size_t cap) : cap_(cap) {}

  size_t size() const { return index_.size(); }
  size_t cap() const { return cap_; }
  bool full() const { return index_.size() >= cap_; }

  Value* Find(const Key& key) {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &it->second->second;
  }
  // Moves an entry to the front: touched now.
  void Touch(const Key& key) {
    auto it = index_.find(key);
    if (it != index_.end()) order_.splice(order_.begin(), order_, it->second);
  }
  // Adds an entry at the front. The caller lets the oldest go first when the table is full.
  Value& Add(const Key& key, Value value) {
    order_.emplace_front(key, std::move(value));
    index_[key] = order_.begin();
    return order_.front().second;
  }
  void Remove(const Key& key) {
    auto it = index_.find(key);
    if (it == index_.end()) return;
    order_.erase(it->second);
    index_.erase(it);
  }
  // The entry untouched longest, or null.
  Entry* Oldest() { return order_.empty() ? nullptr : &order_.back(); }

  // Every entry, the most recently touched first.
  template <typename Each>
  void ForEach(Each&& each) {
    for (Entry& e : order_) each(e.first, e.second);
  }
  template <typename Each>
  void ForEach(Each&& each) const {
    for (const Entry& e : order_) each(e.first, e.second);
  }

 private:
  size_t cap_;
  std::list<Entry> order_;
  std::unordered_map<Key, typename std::list<Entry>::iterator, Hash> index_;
};

}  // namespace veltrach::rendezvous
