/*
 * Fills a 624-word state from one integer or from an array of words, renews the whole state once
 * per 624 outputs and scrambles each word as it is handed out. Both ways of seeding leave the
 * index at N, so the first draw runs a twist.
 */
#include "eklo_study/db/mt19937.h"

namespace eklo::study {

namespace {
constexpr int N = 624;
constexpr int M = 397;
constexpr std::uint32_t MATRIX_A = 0x9908b0dfU;
constexpr std::uint32_t UPPER_MASK = 0x80000000U;
constexpr std::uint32_t LOWER_MASK = 0x7fffffffU;
} // namespace

Mt19937::Mt19937(std::uint32_t s) { seed(s); }

Mt19937::Mt19937(std::span<const std::uint32_t> key) {
    seed(19650218U);
    const int key_length = static_cast<int>(key.size());
    int i = 1;
    int j = 0;
    // The longer of state and key sets the number of passes, so a short key is reused through j
    // and a long one is read to its end.
    for (int k = N > key_length ? N : key_length; k > 0; --k) {
        state_[i] = (state_[i] ^ ((state_[i - 1] ^ (state_[i - 1] >> 30)) * 1664525U)) + key[j] +
                    static_cast<std::uint32_t>(j);
        ++i;
        ++j;
        if (i >= N) {
            state_[0] = state_[N - 1];
            i = 1;
        }
        if (j >= key_length) j = 0;
    }
    for (int k = N - 1; k > 0; --k) {
        state_[i] = (state_[i] ^ ((state_[i - 1] ^ (state_[i - 1] >> 30)) * 1566083941U)) -
                    static_cast<std::uint32_t>(i);
        ++i;
        if (i >= N) {
            state_[0] = state_[N - 1];
            i = 1;
        }
    }
    // Guarantees a state that is not all zero, which would yield zeros forever.
    state_[0] = 0x80000000U;
    index_ = N;
}

void Mt19937::seed(std::uint32_t s) {
    state_[0] = s;
    for (int i = 1; i < N; ++i)
        state_[i] = 1812433253U * (state_[i - 1] ^ (state_[i - 1] >> 30)) + static_cast<std::uint32_t>(i);
    index_ = N;
}

void Mt19937::twist() {
    for (int k = 0; k < N; ++k) {
        const std::uint32_t y = (state_[k] & UPPER_MASK) | (state_[(k + 1) % N] & LOWER_MASK);
        // Works in place: from k = 227 on, (k + M) % N reads words already renewed in this pass.
        state_[k] = state_[(k + M) % N] ^ (y >> 1) ^ ((y & 1U) ? MATRIX_A : 0U);
    }
    index_ = 0;
}

std::uint32_t Mt19937::next() {
    if (index_ >= N) twist();
    std::uint32_t y = state_[index_++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680U;
    y ^= (y << 15) & 0xefc60000U;
    y ^= y >> 18;
    return y;
}

std::uint64_t Mt19937::next64() {
    // Separate statements fix which draw comes first.
    const std::uint64_t low = next();
    const std::uint64_t high = next();
    return low | (high << 32);
}

} // namespace eklo::study
