#pragma once
// The 32-bit Mersenne Twister of Matsumoto and Nishimura in its reference form, with the reference
// seeding by array. std::mt19937 seeds a single integer differently, and stored joseki keys were
// drawn with the array seeding, so the generator is kept here word for word.
#include <array>
#include <cstdint>
#include <span>

namespace eklo::study {

class Mt19937 {
public:
    // init_genrand(seed).
    explicit Mt19937(std::uint32_t seed = 5489U);
    // init_by_array(key).
    explicit Mt19937(std::span<const std::uint32_t> key);

    std::uint32_t next();
    // Two outputs, the first as the low word.
    std::uint64_t next64();

private:
    void seed(std::uint32_t s);
    void twist();

    std::array<std::uint32_t, 624> state_{};
    int index_ = 625;
};

} // namespace eklo::study
