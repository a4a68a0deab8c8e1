#pragma once

// Stops the fuzzer at a broken property, so it keeps the input that broke it.
inline void require(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}
