/*
 * Splits one reading of the system clock into local calendar fields, clearing the record first so
 * that a failed step leaves zeros behind.
 */
#include "platform/DateTime.h"

#include <ctime>

void GetLocalDateTime(DateTimeRecord* record)
{
    if (record == nullptr)
        return;
    *record = DateTimeRecord();
    timespec now = {};
    if (clock_gettime(CLOCK_REALTIME, &now) != 0)
        return;
    tm local = {};
    if (localtime_r(&now.tv_sec, &local) == nullptr)
        return;
    record->year = static_cast<uint16_t>(local.tm_year + 1900);
    record->month = static_cast<uint16_t>(local.tm_mon + 1);
    // tm_wday counts from Sunday as 0, so only Sunday moves, to 7; Monday 1 to Saturday 6 already
    // fit.
    record->dayOfWeek = static_cast<uint16_t>(local.tm_wday == 0 ? 7 : local.tm_wday);
    record->day = static_cast<uint16_t>(local.tm_mday);
    record->hour = static_cast<uint16_t>(local.tm_hour);
    record->minute = static_cast<uint16_t>(local.tm_min);
    record->second = static_cast<uint16_t>(local.tm_sec);
    record->milliseconds = static_cast<uint16_t>(now.tv_nsec / 1000000);
}
