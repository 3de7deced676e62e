#pragma once
// The broken-down time of the C library as the feed's date and time; each system's file fills the
// tm its own way and hands it here.
#include "runtime/sys/sys.h"

#include <ctime>

inline void SysDateTimeFromTm(const std::tm& t, long utcOffsetSeconds, SysDateTime& out) {
    out.year = t.tm_year + 1900;
    out.month = t.tm_mon + 1;
    out.day = t.tm_mday;
    out.hour = t.tm_hour;
    out.minute = t.tm_min;
    out.second = t.tm_sec;
    out.utcOffsetSeconds = utcOffsetSeconds;
}
