// Host builds only: a copy of a variable as the library was loaded, taken
// before any of its code runs, and put back by the module's load-state
// reset. The variables kept this way are constant-initialised plain data,
// so the copy is their initial value whatever order the copies are taken in.
#ifndef QUILLON_RESET_LOAD_TIME_COPY_H
#define QUILLON_RESET_LOAD_TIME_COPY_H

#if defined(QUILLON_HOST_RESET)

#include <cstring>
#include <tuple>
#include <type_traits>

template <typename T>
class load_time_copy {
    static_assert(std::is_trivially_copyable<T>::value, "kept by its bytes");

public:
    explicit load_time_copy(T& variable) : variable_(variable) {
        std::memcpy(&saved_, &variable, sizeof(T));
    }
    load_time_copy(const load_time_copy&) = delete;
    load_time_copy& operator=(const load_time_copy&) = delete;

    void restore() const { std::memcpy(&variable_, &saved_, sizeof(T)); }

private:
    T& variable_;
    T saved_;
};

// The load-time copies of all the variables one module resets.
template <typename... T>
class load_time_copies {
public:
    explicit load_time_copies(T&... variables) : copies_(variables...) {}

    void restore() const {
        std::apply([](const auto&... copy) { (copy.restore(), ...); }, copies_);
    }

private:
    std::tuple<load_time_copy<T>...> copies_;
};

#endif

#endif
