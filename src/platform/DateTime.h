#pragma once

#include <cstdint>

// The local date and time as plain numbers.
struct DateTimeRecord
{
    uint16_t year = 0;         // four digits
    uint16_t month = 0;        // 1-12
    uint16_t dayOfWeek = 0;    // 1 Monday ... 7 Sunday
    uint16_t day = 0;          // day of the month, 1-31
    uint16_t hour = 0;         // 0-23
    uint16_t minute = 0;       // 0-59
    uint16_t second = 0;       // 0-60 (a leap second)
    uint16_t milliseconds = 0; // 0-999
};

// Fills the record from the current local time; does nothing for null.  All
// fields are 0 when the time cannot be read.
void GetLocalDateTime(DateTimeRecord* record);
