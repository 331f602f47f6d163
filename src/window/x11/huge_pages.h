// Huge pages for a picture shared with the X server.
//
// A ray crosses up to a few thousand rows, each on a 4 kB page of its own,
// and the program writes them, and the server reads them, a page-table walk
// a row; in a virtual machine each walk is a nested one, and those walks
// are a third of drawing a ray. Where the system lets shared memory have
// 2 MB pages (transparent_hugepage/shmem_enabled "advise" or more), a
// picture asks for them, and one walk serves hundreds of rows; where it
// does not (Debian's default "never"), nothing changes.
#pragma once

#include <cstddef>
#include <sys/mman.h>

namespace runtime {

inline constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

// The size to give a picture's shared memory, `bytes` rounded up to whole huge
// pages: a huge page is only had whole, so the picture's last rows would
// otherwise stay on small ones.
constexpr std::size_t huge_page_rounded(std::size_t bytes) {
    return (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
}

// Asks for huge pages for a mapping of shared memory, before its pages are
// first touched. A kernel without them says EINVAL: the mapping is as good.
inline void advise_huge_pages(void* address, std::size_t bytes) { madvise(address, bytes, MADV_HUGEPAGE); }

} // namespace runtime
