#pragma once

#include "core/model/Entity.h"
#include "core/model/FloatVector.h"
#include "core/records/QmolData.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

class CExchange;
class CFileHandle;
class CMsgStack;
class CStream;
class CVolume;

// Statuses of a graphic request.
constexpr int32_t kGraphicNoStatus = 0;
constexpr int32_t kGraphicCompleted = 1;
constexpr int32_t kGraphicPending = 2;
constexpr int32_t kGraphicDeleted = 3;
constexpr int32_t kGraphicDependent = 4; // computed here from volumes

// Codes of the graphics queries, passed on unchanged by their callers.
constexpr int kQueryOk = 0;
constexpr int kQueryNotComputed = 4;
constexpr int kQueryNotAvailable = 6;
constexpr int kQueryExchangeFailed = 11;
constexpr int kQueryLoadFailed = 15;

// The record of a graphic's base settings.
constexpr uint32_t kSurfaceBaseRecord = 0xBD0000D0;

// Where a graphic's (or volume's) computed data lives.
constexpr int32_t kDataInStorage = 0;   // a stream of the document storage
constexpr int32_t kDataInExchange = 1;  // an exchange file not yet read
constexpr int32_t kDataInMemory = 2;    // held in memory
constexpr int32_t kDataSelfLoaded = 3;  // the graphic loads it itself
constexpr int32_t kDataInContainer = 4; // a CQmolData reference into a container

// Base of the molecule's surfaces and property slices: the request they are
// computed from, display settings, colour range and the last picked point and
// value.  The base keeps class
// word 0; the concrete surface classes set their own.  Owned, like every
// entity, by one container (the molecule's graphics list); the volumes it is
// computed from belong to that list too.
class CSurface : public CEntity
{
public:
    ~CSurface() override;
    CSurface(const CSurface&) = delete;

    // The value at p interpolated linearly over the triangle (a, b, c) with
    // corner values va, vb, vc, clamped to the corner values' range; their
    // mean for a degenerate triangle.
    static float InterpolateTriangleValue(const FloatVector& p, const FloatVector& a,
                                          const FloatVector& b, const FloatVector& c, float va,
                                          float vb, float vc);

    // What the view tool shows of a picked surface: the kind of surface and
    // the property mapped onto it (empty when none).
    virtual std::string KindText() const { return std::string(); }
    virtual std::string PropertyText() const { return std::string(); }

    int32_t m_mappingState = 0; // 1 while a property is mapped onto the surface

    // Makes the data available: a container reference is decoded into a
    // temporary file of the graphic's own; a dependent graphic needs a
    // completed volume.  False (with a message when one applies) otherwise.
    virtual bool Load(CMsgStack& messages);
    // Drops loaded data (the temporary file).
    virtual void Unload(bool force);
    virtual void SetPropertyRange(const float* pMin, const float* pMax);
    bool IsLoaded() const { return m_loaded; }
    // The status now: the stored one, or for a dependent graphic what its
    // volumes say.
    virtual int32_t GetStatus() const { return m_status; }
    int32_t GetStoredStatus() const { return m_status; }
    virtual bool IsComputing() const { return m_computing; }
    // Unloads with force and forgets the volumes; owners call it before
    // deleting the graphic.
    virtual void Detach();
    // Property limits of the loaded data; the largest float and its negative
    // when there are none.
    virtual void ComputePropertyRange(float* pMin, float* pMax);
    // Reads the graphic's data from the open exchange file.
    virtual bool ReadExchange(CExchange& exchange, CMsgStack& messages);
    virtual void SetIsoValue(double /*value*/) {}
    // Writes the graphic's records into its stream of the given storage.
    virtual bool Save(CFileHandle* /*pStorage*/) { return false; }
    // The extent that fitting the view around the graphic needs.
    virtual double GetBoundingRadius() const { return 0.0; }
    // A slice's frame shape; nothing for other graphics.
    virtual void SetShape(int /*shape*/) {}
    virtual bool GetIsoValue(double* pValue) const;

    // Cached area, enclosed volume and truncation flag; the data are loaded
    // for the query when not shown.  0, 4 (not computed), 11 (exchange file
    // unreadable) or 15 (load failed).
    int GetAreaVolume(double* pArea, double* pVolume, bool* pTruncated);
    // The property limits: 0, 4, 11 or 15 (also when there is no property).
    int GetPropertyLimits(float* pMin, float* pMax);
    void GetPropertyRange(float* pMin, float* pMax) const;

    // Request tests: the key and value as one text anywhere in the
    // upper-cased request, so longer values that start with them count.
    bool IsOrbital() const;
    bool IsDensity() const;
    bool IsSpin() const;
    bool IsPotential() const;
    bool IsIonization() const;
    bool IsVanDerWaals() const;
    // The isovalue of a request without VALUE=: the last matching kind of
    // orbital 0.032, potential -20, density and spin 0.002, ionization 20,
    // van der Waals 0; 0 for anything else.
    double GetDefaultIsoValue() const;
    // The PROPERTY= value upper-cased with its bars; empty when absent.
    std::string GetPropertyKind() const;
    // Whether the request names a property (neither absent nor "NONE").
    bool HasPropertyKind() const;

    // The 150-byte block of a pending graphic.
    bool WritePlaceholder(CStream& out) const;
    // The base settings record (0xBD0000D0).
    bool WriteBaseRecord(CStream& out) const;
    // Removes the graphic's stream from the graphics storage.
    void RemoveStoredStream();

    // SURFACE= (SLICE= for a slice) and PROPERTY= values of the request.
    virtual std::string GetSurfaceType() const;
    std::string GetPropertyType() const;
    // RESOLUTION= upper-cased; "med" when absent or MEDIUM.
    std::string GetResolutionText() const;
    CVolume* GetSurfaceVolume() const { return m_pSurfaceVolume; }
    CVolume* GetPropertyVolume() const { return m_pPropertyVolume; }
    void SetPropertyDisplay(int value) { m_propertyDisplay = value; }
    // The decoded data file while loaded; empty otherwise.
    const std::string& GetLoadedFile() const { return m_loadedFile; }

    std::string m_request;
    std::string m_fileName; // stream (file) name of its data
    int32_t m_status = kGraphicPending;
    int32_t m_dataSource = kDataInStorage;
    CQmolData m_data;
    CFileHandle* m_pStorage = nullptr; // not owned: the document's
    int32_t m_propertyDisplay = 0;
    float m_isovalue = 0.0f;
    float m_userRange[2] = {0.0f, 0.0f};
    bool m_userRangeSet = false;
    CVolume* m_pSurfaceVolume = nullptr;  // not owned: the graphics' volume list
    CVolume* m_pPropertyVolume = nullptr; // not owned
    // The graphics list's exchange-file pointer (null while none is open).
    CExchange** m_ppExchange = nullptr;

    bool m_requested = false; // a job returned the request without a result
    bool m_computing = false; // a job is computing the data
    bool m_loaded = false;
    float m_propertyMin = 0.0f;
    float m_propertyMax = 0.0f;
    bool m_limitsValid = false;
    double m_area = 0.0;
    double m_enclosedVolume = 0.0;
    bool m_areaTruncated = false;
    bool m_areaVolumeValid = false;

    // Recomputes the ramp colour indexes from the values and the colour range.
    virtual void ColorMesh() {}
    // Rebuilds the mesh from the surface's volume; the base only clears the
    // rebuild flag.
    virtual void BuildMesh() { m_rebuild = 0; }
    // Picks the point under a window pixel on the triangle of that selection
    // name: 1 when a point (and value) was stored, else 0.
    virtual int PickAtPixel(int x, int y, int width, int height, int triangle);
    // ray: its point on the far clipping plane, then on the near one.  1 when
    // the picked points were stored, 0 when the ray misses the plane.
    virtual int IntersectRay(int triangle, const double ray[6]);
    // Area and enclosed volume (Angstrom^2 and ^3); the per-mesh outputs may
    // be null.  Answers whether the surface is cut by its grid's box.
    virtual bool ComputeAreaVolume(double* pArea, double* pVolume, double* pFirstArea,
                                   double* pSecondArea, double* pFirstVolume,
                                   double* pSecondVolume);
    // 0, or 6 (area 0) when the accessible parts cannot be found.
    virtual int GetAccessibleArea(double* pArea);
    virtual int GetPolarArea(double* pArea);

    bool m_display = false;
    int32_t m_property = -1; // -1 none, 0 present but not shown, 1 coloured by it
    int32_t m_style = 3;     // 1 dots, 2 mesh, 3 solid, 4 see-through, 5 contours
    // Colour range: the first bound maps to the ramp's start, the second to its
    // end; the first may be the larger.
    float m_rangeMin = 0.0f;
    float m_rangeMax = 0.0f;
    int32_t m_rebuild = 0; // nonzero: BuildMesh before the mesh is used
    int32_t m_pickedPart = 0; // the part a View-tool click hit (CGraphics::PickSurface)
    // +infinity while nothing is picked.
    double m_pickedValue = std::numeric_limits<double>::infinity();
    double m_pickedPoint[3] = {0.0, 0.0, 0.0};
    // One unit from the picked point along the hit triangle's normal, on the
    // viewer's side.
    double m_pickedNormalTip[3] = {0.0, 0.0, 0.0};

protected:
    explicit CSurface(std::string name) : CEntity(std::move(name), 0) {}
    // Where the ray (far point, then near point) meets the plane of triangle
    // (a, b, c): stores it as the picked point with the normal tip on the
    // viewer's side and in `hit`.  False, storing nothing, for a degenerate
    // triangle or a ray parallel to it.
    bool StorePickedPoint(const float* a, const float* b, const float* c, const double ray[6],
                          float hit[3]);
    // A graphic of a request; data from a container when `pData` is given.
    CSurface(std::string name, std::string request, std::string fileName, const CQmolData* pData);

private:
    // Reads the data for one query (exchange file or Load): 0, 4, 11 or 15.
    int LoadForQuery();

    std::string m_loadedFile;
};

// Ramp index of a vertex without a value.
constexpr int kRampNoValue = 256;
// Spans of the colour range over the ramp: an iso-surface's second bound
// lands on 256 and is clamped to 255; a slice's lands on 255.5.
constexpr double kIsoSurfaceRampSpan = 256.0;
constexpr double kSliceRampSpan = 255.5;

// The ramp index of a value over the colour range (first, second): the first
// bound gives 0, the second span (clamped to 0..255), also when the first is
// the larger; NaN gives kRampNoValue; an empty or NaN range gives 128.
inline int RampIndex(float value, float first, float second, double span)
{
    if (std::isnan(value))
        return kRampNoValue;
    const double width = std::fabs(static_cast<double>(second) - first);
    if (!(width > 0.0))
        return 128;
    const double scaled = second > first ? (static_cast<double>(value) - first) * span / width
                                         : (static_cast<double>(first) - value) * span / width;
    if (!(scaled > 0.0))
        return 0;
    if (scaled >= 255.0)
        return 255;
    return static_cast<int>(scaled);
}

// The model-space points of the pick ray through window pixel (x, y) (origin
// at the bottom left) of a viewport of that size under the current matrices:
// first on the far clipping plane, second on the near one.  Reads the GL
// model-view matrix and the current context's projection (the GL's when no
// context has one).
void UnprojectPixel(int x, int y, int width, int height, double first[3], double second[3]);
// The same ray under the given column-major matrices.
void UnprojectPixelWith(const double modelView[16], const double projection[16], int x, int y,
                        int width, int height, double first[3], double second[3]);
