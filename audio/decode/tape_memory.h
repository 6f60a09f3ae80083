// Where a tape's samples live. Large tapes get their own mapping with
// transparent huge pages: touching tens of megabytes page by page costs more
// than decoding them on a virtual machine. Elements are left uninitialised,
// because a tape is written once, right after it grows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

namespace spoolwave::audio {

// Allocations from this size on get a mapping of their own.
constexpr std::size_t kOwnMappingBytes = std::size_t{4} << 20;

void* allocateTapeMemory(std::size_t bytes);
void releaseTapeMemory(void* memory, std::size_t bytes);

template <typename T>
struct TapeAllocator {
    using value_type = T;

    TapeAllocator() = default;
    template <typename U>
    TapeAllocator(const TapeAllocator<U>&) noexcept {}

    T* allocate(std::size_t count) { return static_cast<T*>(allocateTapeMemory(count * sizeof(T))); }
    void deallocate(T* memory, std::size_t count) noexcept { releaseTapeMemory(memory, count * sizeof(T)); }

    template <typename U, typename... Args>
    void construct(U* place, Args&&... args) {
        if constexpr (sizeof...(Args) == 0)
            ::new (static_cast<void*>(place)) U;
        else
            ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
    }

    template <typename U>
    bool operator==(const TapeAllocator<U>&) const noexcept { return true; }
};

} // namespace spoolwave::audio
