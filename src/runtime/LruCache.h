#pragma once

#include <cstddef>
#include <list>
#include <optional>
#include <unordered_map>
#include <utility>

namespace wyndlark::runtime {

// A map that holds at most `capacity` entries and forgets the one used least recently to make
// room: a cache fed by outside callers (one entry per file a caller runs) must not grow with them.
// Not synchronised.
template <typename Key, typename Value, typename Hash = std::hash<Key>>
class LruCache {
public:
    explicit LruCache(std::size_t capacity)
        : m_capacity(capacity == 0 ? 1 : capacity) {}

    // The value of `key`, which becomes the most recently used.
    [[nodiscard]] std::optional<Value> find(const Key& key) {
        const auto found = m_index.find(key);
        if (found == m_index.end()) {
            return std::nullopt;
        }
        m_order.splice(m_order.begin(), m_order, found->second);
        return found->second->second;
    }

    void insert(const Key& key, Value value) {
        const auto found = m_index.find(key);
        if (found != m_index.end()) {
            found->second->second = std::move(value);
            m_order.splice(m_order.begin(), m_order, found->second);
            return;
        }
        if (m_index.size() >= m_capacity) {
            m_index.erase(m_order.back().first);
            m_order.pop_back();
        }
        m_order.emplace_front(key, std::move(value));
        m_index.emplace(key, m_order.begin());
    }

    [[nodiscard]] std::size_t size() const { return m_index.size(); }
    [[nodiscard]] std::size_t capacity() const { return m_capacity; }

private:
    using Entry = std::pair<Key, Value>;
    std::size_t m_capacity;
    std::list<Entry> m_order;
    std::unordered_map<Key, typename std::list<Entry>::iterator, Hash> m_index;
};

} // namespace wyndlark::runtime
