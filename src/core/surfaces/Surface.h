#pragma once

#include "core/formats/QmolData.h"
#include "core/model/Entity.h"
#include "core/model/FloatVector.h"

#include <cstdint>
#include <string>

class CFileHandle;
class CMsgStack;
class CVolume;

// Statuses of a graphic request.
constexpr int32_t kGraphicCompleted = 1;
constexpr int32_t kGraphicPending = 2;
constexpr int32_t kGraphicDependent = 4; // computed here from volumes

// Where a graphic's (or volume's) computed data lives.
constexpr int32_t kDataInStorage = 0;   // a stream of the document storage
constexpr int32_t kDataInExchange = 1;  // an exchange file not yet read
constexpr int32_t kDataInMemory = 2;    // held in memory
constexpr int32_t kDataSelfLoaded = 3;  // the graphic loads it itself
constexpr int32_t kDataInContainer = 4; // a CQmolData reference into a container

// Base of the molecule's surfaces and property slices.  The base keeps class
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
    bool m_display = false;
    int32_t m_property = 0;
    int32_t m_propertyDisplay = 0;
    int32_t m_style = 1; // 1..5
    float m_isovalue = 0.0f;
    float m_userRange[2] = {0.0f, 0.0f};
    bool m_userRangeSet = false;
    float m_colorRange[2] = {0.0f, 0.0f};
    CVolume* m_pSurfaceVolume = nullptr;  // not owned: the graphics' volume list
    CVolume* m_pPropertyVolume = nullptr; // not owned

protected:
    explicit CSurface(std::string name) : CEntity(std::move(name), 0) {}
    // A graphic of a request; data from a container when `pData` is given.
    CSurface(std::string name, std::string request, std::string fileName, const CQmolData* pData);

private:
    std::string m_loadedFile;
};
