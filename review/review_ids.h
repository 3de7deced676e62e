#pragma once
// Identifiers of the review window's panel and controls, as the resource file names them.
enum ReviewId {
    // File menu: Open recorded run...
    MENUBAR_FILE_OPENRUN = 1101,
    REVIEWP = 2300,
    REVIEWP_HEADER = 2301,
    REVIEWP_USE_TOLERANCE = 2302,
    REVIEWP_TOLERANCE = 2303,
    REVIEWP_DAMAGED = 2304,
    REVIEWP_STATS = 2305,
    REVIEWP_EXPORT_PNG = 2306,
    REVIEWP_EXPORT_PDF = 2307,
    REVIEWP_STATUS = 2308,
    REVIEWP_CHART_DELTAC = 2309,
    REVIEWP_CHART_VALUES = 2310,
    REVIEWP_CHART_DATA = 2311,
    REVIEWP_EXPORT_CSV = 2312,
    // Several record files overlaid in one chart.
    OVERLAYP = 2320,
    OVERLAYP_CHART = 2321,
    OVERLAYP_FILES = 2322,
};
