#pragma once
// The image loader's pieces that need no window: the insertion-ordered cache and the rules
// that turn an image name and location into archive member and file names.

#include <cstddef>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>

namespace altrix::gui {

// A cache that forgets the entry inserted first once it is full. The oldest entry is dropped
// before each look-up when the cache holds `capacity` entries, so a request that then finds
// its key also drops one; looking an entry up does not refresh its place.
template <typename V>
class InsertionCache {
public:
    explicit InsertionCache(std::size_t capacity) : capacity_(capacity) {}

    // The cached value of `key`, or the value `load()` gives, cached as the newest entry.
    template <typename Load>
    const V& get(const std::string& key, Load&& load) {
        if (order_.size() >= capacity_ && !order_.empty()) {
            entries_.erase(order_.front());
            order_.pop_front();
        }
        auto found = entries_.find(key);
        if (found != entries_.end()) return found->second;
        order_.push_back(key);
        return entries_.emplace(key, load()).first->second;
    }
    std::size_t size() const { return entries_.size(); }
    bool contains(const std::string& key) const { return entries_.count(key) != 0; }
    void clear() {
        entries_.clear();
        order_.clear();
    }

private:
    std::size_t capacity_;
    std::list<std::string> order_;
    std::unordered_map<std::string, V> entries_;
};

namespace images {

inline constexpr std::size_t kMaxCachedBitmaps = 500;

// True for names made only of ASCII letters, digits, '_' and '-' (and not empty): only such
// names and locations are turned into paths, so no name can reach outside the image folder.
bool isSafeName(const std::string& name);

// "{name}.png" for scale 0, else "{name}@{scale}x.png".
std::string fileName(const std::string& name, int scale);

// The cache key: the name and the location run together.
inline std::string cacheKey(const std::string& name, const std::string& location) { return name + location; }

// The archive member of a file: location, "/", file name.
inline std::string memberName(const std::string& location, const std::string& file) { return location + "/" + file; }

}  // namespace images
}  // namespace altrix::gui
