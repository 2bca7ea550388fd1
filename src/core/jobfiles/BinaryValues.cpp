/*
 * Moves numbers between memory and an open C stream without converting them. The named functions
 * only fix the element type and forward to the two templates, single values as arrays of one. The
 * templates check the arguments, and a short transfer shows only as a byte count below the one
 * asked for.
 */
#include "core/jobfiles/BinaryValues.h"

namespace {

// Counts whole items only: with 10 bytes left, a request for three 4-byte integers answers 8, and
// the third value must not be relied on. The file is tested before the count, so a null file
// answers -1 even for a count of 0.
template <typename T> int ReadItems(FILE* file, T* values, int count)
{
    if (file == nullptr)
        return -1;
    if (count <= 0)
        return 0;
    const size_t items = std::fread(values, sizeof(T), static_cast<size_t>(count), file);
    return static_cast<int>(items * sizeof(T));
}

// The count covers what the stream accepted; buffered data may still fail to reach the file at a
// later flush or close.
template <typename T> int WriteItems(FILE* file, const T* values, int count)
{
    if (file == nullptr)
        return -1;
    if (count <= 0)
        return 0;
    const size_t items = std::fwrite(values, sizeof(T), static_cast<size_t>(count), file);
    return static_cast<int>(items * sizeof(T));
}

} // namespace

int ReadInt32(FILE* file, int32_t& value) { return ReadItems(file, &value, 1); }
int ReadUInt32(FILE* file, uint32_t& value) { return ReadItems(file, &value, 1); }
int ReadFloat(FILE* file, float& value) { return ReadItems(file, &value, 1); }
int ReadDouble(FILE* file, double& value) { return ReadItems(file, &value, 1); }
int ReadInt32Array(FILE* file, int32_t* values, int count) { return ReadItems(file, values, count); }
int ReadFloatArray(FILE* file, float* values, int count) { return ReadItems(file, values, count); }
int ReadDoubleArray(FILE* file, double* values, int count) { return ReadItems(file, values, count); }
int ReadByteArray(FILE* file, uint8_t* values, int count) { return ReadItems(file, values, count); }

int WriteInt32(FILE* file, int32_t value) { return WriteItems(file, &value, 1); }
int WriteFloat(FILE* file, float value) { return WriteItems(file, &value, 1); }
int WriteDouble(FILE* file, double value) { return WriteItems(file, &value, 1); }
int WriteInt32Array(FILE* file, const int32_t* values, int count)
{
    return WriteItems(file, values, count);
}
int WriteFloatArray(FILE* file, const float* values, int count)
{
    return WriteItems(file, values, count);
}
int WriteDoubleArray(FILE* file, const double* values, int count)
{
    return WriteItems(file, values, count);
}
int WriteByteArray(FILE* file, const uint8_t* values, int count)
{
    return WriteItems(file, values, count);
}
