#pragma once

// The outcome of a store operation that changes data: the value it produced
// and whether the store's file now holds the change. `saved` is false when the
// write failed; the change is then kept in memory only.
template <typename T>
struct StoreResult {
    T value;
    bool saved = false;
};
