/*
 * Small blocks come from malloc and large ones from an anonymous mapping of their own; the byte
 * count alone decides which, so a release must repeat the size given at allocation.
 */
#include "tape_memory.h"

#include <sys/mman.h>

#include <cstdlib>

namespace spoolwave::audio {

namespace {

constexpr std::size_t kPage = 4096;

std::size_t mappedBytes(std::size_t bytes) { return (bytes + kPage - 1) / kPage * kPage; }

} // namespace

void* allocateTapeMemory(std::size_t bytes) {
    if (bytes < kOwnMappingBytes) {
        // malloc(0) may return null, which would pass for running out of memory.
        void* memory = std::malloc(bytes == 0 ? 1 : bytes);
        if (memory == nullptr)
            throw std::bad_alloc();
        return memory;
    }
    void* memory = mmap(nullptr, mappedBytes(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        throw std::bad_alloc();
    madvise(memory, mappedBytes(bytes), MADV_HUGEPAGE);
    return memory;
}

void releaseTapeMemory(void* memory, std::size_t bytes) {
    if (bytes < kOwnMappingBytes)
        std::free(memory);
    else
        munmap(memory, mappedBytes(bytes));
}

} // namespace spoolwave::audio
