#pragma once
// Base of the game-data records and of several saved records: two records are equal when
// they are of the same class and carry the same identifier.

#include <cstddef>
#include <functional>
#include <optional>
#include <typeinfo>

namespace morvast {

class EqBase {
public:
    virtual ~EqBase() = default;

    // The identifier that equality and hashing use; none for classes without one, whose
    // records therefore compare equal within their class.
    virtual std::optional<int> eqID() const = 0;

    friend bool operator==(const EqBase& a, const EqBase& b) {
        return typeid(a) == typeid(b) && a.eqID() == b.eqID();
    }

protected:
    EqBase() = default;
    EqBase(const EqBase&) = default;
    EqBase& operator=(const EqBase&) = default;
};

// Hash that combines the class with the identifier; use only records with an identifier as keys.
struct EqBaseHash {
    std::size_t operator()(const EqBase& r) const {
        std::size_t h = typeid(r).hash_code();
        auto id = r.eqID();
        return h ^ (std::hash<int>{}(id.value_or(0)) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
    }
};

}  // namespace morvast
