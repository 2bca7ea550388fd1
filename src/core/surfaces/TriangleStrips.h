#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Calls visit(start, length) for every strip of a strip mesh whose vertices
// follow each other in one array.  A negative length, or a strip running past
// the vertex count, ends the walk, so a damaged length reads nothing outside.
template <class TVisit>
void ForEachStrip(const std::vector<int32_t>& stripLengths, size_t vertexCount, TVisit&& visit)
{
    size_t start = 0;
    for (int32_t stripLength : stripLengths) {
        if (stripLength < 0)
            return;
        const auto length = static_cast<size_t>(stripLength);
        if (length > vertexCount - start)
            return;
        visit(start, length);
        start += length;
    }
}

// Calls visit(first) for every triangle, `first` being the index of its
// first vertex; strips of fewer than three vertices hold none.
template <class TVisit>
void ForEachStripTriangle(const std::vector<int32_t>& stripLengths, size_t vertexCount,
                          TVisit&& visit)
{
    ForEachStrip(stripLengths, vertexCount, [&visit](size_t start, size_t length) {
        for (size_t k = 0; k + 2 < length; ++k)
            visit(start + k);
    });
}
