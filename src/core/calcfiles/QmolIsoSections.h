#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CGraphics;
class CQmolData;
class CQmolFile;
class CStream;
class CSurface;

// The ISOENTITY and ISODATA sections of the molecule container: every surface
// and slice with its request and display settings, and the Base64-encoded
// data of completed surfaces and the volumes of dependent ones.

// A data reference written into the file being made: once the file has
// replaced its target, the reference is moved to its new place.
struct CQmolDataMove
{
    CQmolData* m_pData;
    int32_t m_offset;
    int32_t m_length;
};

// Writes both sections (also when there are no graphics).  References into
// `oldPath` that were copied are listed in `moves`.  False when a write failed.
[[nodiscard]] bool WriteIsoSections(CGraphics& graphics, CStream& out, CQmolFile& file,
                                    const std::string& oldPath, std::vector<CQmolDataMove>& moves);
// ISODATA: one graphic or volume per data line, pointing at its data.
[[nodiscard]] int ReadIsoData(CGraphics& graphics, CStream& in, CQmolFile& file);
// ISOENTITY: settings applied to the graphics, dependent graphics made.
[[nodiscard]] int ReadIsoEntities(CGraphics& graphics, CStream& in, CQmolFile& file);

// Line builders.
std::string FormatQmolRequest(const std::string& request);
std::string FormatIsoRequestLine(const std::string& request);
std::string FormatIsoEntityLine(const CSurface& graphic, int swap);
std::string FormatIsoDataLine(const std::string& request, int status, int32_t length);
// Field access on "~" lines.
std::string TakeTildeField(const char*& cursor);
std::string GetTildeValue(const std::string& line, const std::string& key);
