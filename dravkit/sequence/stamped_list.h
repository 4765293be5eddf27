#pragma once
// A list of records that carries a change stamp: every way of reaching its
// elements that could change them gives the list a stamp no list has had
// before, while a copy takes the stamp of its original. Two lists with the
// same stamp therefore hold the same elements, so a reader that remembers a
// stamp knows without looking whether the list changed since.
//
// Reading through a const list leaves the stamp as it is; a pointer or
// reference taken through a non-const one must not be written through after
// a reader has taken the stamp.

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

namespace dravkit::sequence {

// A stamp no caller has had before, on any thread.
std::uint64_t freshStamp();

template <class T>
class StampedList {
public:
    using Vector = std::vector<T>;
    using value_type = T;
    using size_type = typename Vector::size_type;
    using difference_type = typename Vector::difference_type;
    using reference = T&;
    using const_reference = const T&;
    using iterator = typename Vector::iterator;
    using const_iterator = typename Vector::const_iterator;
    using reverse_iterator = typename Vector::reverse_iterator;
    using const_reverse_iterator = typename Vector::const_reverse_iterator;

    StampedList() : stamp_(freshStamp()) {}
    StampedList(Vector v) : v_(std::move(v)), stamp_(freshStamp()) {}
    StampedList(std::initializer_list<T> init) : v_(init), stamp_(freshStamp()) {}
    StampedList(const StampedList&) = default;
    StampedList(StampedList&& other) noexcept : v_(std::move(other.v_)), stamp_(other.stamp_) {
        other.stamp_ = freshStamp();
    }
    StampedList& operator=(const StampedList&) = default;
    StampedList& operator=(StampedList&& other) noexcept {
        if (this != &other) {
            v_ = std::move(other.v_);
            stamp_ = other.stamp_;
            other.stamp_ = freshStamp();
        }
        return *this;
    }
    StampedList& operator=(Vector v) {
        v_ = std::move(v);
        touch();
        return *this;
    }
    StampedList& operator=(std::initializer_list<T> init) {
        v_ = init;
        touch();
        return *this;
    }

    std::uint64_t stamp() const { return stamp_; }

    const Vector& view() const { return v_; }
    Vector& edit() {
        touch();
        return v_;
    }
    operator const Vector&() const { return v_; }
    operator Vector&() { return edit(); }

    // Reading.
    size_type size() const { return v_.size(); }
    bool empty() const { return v_.empty(); }
    size_type capacity() const { return v_.capacity(); }
    const_iterator begin() const { return v_.begin(); }
    const_iterator end() const { return v_.end(); }
    const_iterator cbegin() const { return v_.cbegin(); }
    const_iterator cend() const { return v_.cend(); }
    const_reverse_iterator rbegin() const { return v_.rbegin(); }
    const_reverse_iterator rend() const { return v_.rend(); }
    const T& operator[](size_type i) const { return v_[i]; }
    const T& at(size_type i) const { return v_.at(i); }
    const T& front() const { return v_.front(); }
    const T& back() const { return v_.back(); }
    const T* data() const { return v_.data(); }

    // Reaching elements to change them.
    iterator begin() { return edit().begin(); }
    iterator end() { return edit().end(); }
    reverse_iterator rbegin() { return edit().rbegin(); }
    reverse_iterator rend() { return edit().rend(); }
    T& operator[](size_type i) { return edit()[i]; }
    T& at(size_type i) { return edit().at(i); }
    T& front() { return edit().front(); }
    T& back() { return edit().back(); }
    T* data() { return edit().data(); }

    void push_back(const T& x) { edit().push_back(x); }
    void push_back(T&& x) { edit().push_back(std::move(x)); }
    template <class... A>
    T& emplace_back(A&&... a) {
        return edit().emplace_back(std::forward<A>(a)...);
    }
    void pop_back() { edit().pop_back(); }
    template <class... A>
    iterator insert(const_iterator at, A&&... a) {
        return edit().insert(at, std::forward<A>(a)...);
    }
    template <class... A>
    iterator emplace(const_iterator at, A&&... a) {
        return edit().emplace(at, std::forward<A>(a)...);
    }
    iterator erase(const_iterator at) { return edit().erase(at); }
    iterator erase(const_iterator first, const_iterator last) { return edit().erase(first, last); }
    template <class... A>
    void assign(A&&... a) {
        edit().assign(std::forward<A>(a)...);
    }
    void clear() { edit().clear(); }
    void resize(size_type n) { edit().resize(n); }
    void reserve(size_type n) { v_.reserve(n); }  // the elements stay as they are
    void swap(Vector& other) { edit().swap(other); }
    void swap(StampedList& other) noexcept {
        v_.swap(other.v_);
        std::swap(stamp_, other.stamp_);
    }

    friend bool operator==(const StampedList& a, const StampedList& b) { return a.v_ == b.v_; }
    friend bool operator==(const StampedList& a, const Vector& b) { return a.v_ == b; }

private:
    void touch() { stamp_ = freshStamp(); }

    Vector v_;
    std::uint64_t stamp_;
};

}  // namespace dravkit::sequence
