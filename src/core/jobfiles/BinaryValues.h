#pragma once

// Binary values of the job files in the machine's byte order.  Each returns
// the number of bytes moved (whole items moved times the width), or -1 when
// no file is given.
#include <cstdint>
#include <cstdio>

int ReadInt32(FILE* file, int32_t& value);
int ReadUInt32(FILE* file, uint32_t& value);
int ReadFloat(FILE* file, float& value);
int ReadDouble(FILE* file, double& value);
int ReadInt32Array(FILE* file, int32_t* values, int count);
int ReadFloatArray(FILE* file, float* values, int count);
int ReadDoubleArray(FILE* file, double* values, int count);
int ReadByteArray(FILE* file, uint8_t* values, int count);

int WriteInt32(FILE* file, int32_t value);
int WriteFloat(FILE* file, float value);
int WriteDouble(FILE* file, double value);
int WriteInt32Array(FILE* file, const int32_t* values, int count);
int WriteFloatArray(FILE* file, const float* values, int count);
int WriteDoubleArray(FILE* file, const double* values, int count);
int WriteByteArray(FILE* file, const uint8_t* values, int count);
