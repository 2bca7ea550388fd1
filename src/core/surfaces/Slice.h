#pragma once

#include "core/surfaces/Surface.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

// A property slice: a plane, sphere or cylinder placed by a 4x4 matrix
// (column-major, model space) and shifted along its normal by an offset.
// Its grid holds m_columns x m_rows x m_layers points, row-major (point k =
// column + m_columns * (row + m_rows * layer)), each with a position, a
// normal, a value (NaN: none) and a ramp colour index.
class CCard;

// The record of a slice's own settings, after its base record.
constexpr uint32_t kSliceRecord = 0xBD0000F0;

class CSlice : public CSurface
{
public:
    explicit CSlice(std::string name);
    // A slice of a request, sampled from `pVolume` (null: attached later with
    // AttachVolume) and placed by `pMatrix` (16 doubles; null: identity).
    CSlice(std::string name, std::string request, std::string fileName, CFileHandle* pStorage,
           CExchange** ppExchange = nullptr, CVolume* pVolume = nullptr,
           const double* pMatrix = nullptr);
    ~CSlice() override;

    // The SLICE= value of the request.
    std::string GetSurfaceType() const override;

    // The volume sampled, also the volume of its property; null when none.
    CVolume* GetVolume() const { return m_pPropertyVolume; }
    void AttachVolume(CVolume* pVolume) { m_pPropertyVolume = pVolume; }

    // Placement changes; each marks the grid for resampling.  The moves by
    // the user also drop the picked value.
    // Moves the slice by a model-space vector.
    void Translate(double x, double y, double z);
    // Adds to the shift along the slice's normal.
    void Offset(double value);
    // Turns the slice about its centre by a model-space rotation (column-major 4x4).
    void Rotate(const double m[16]);
    // Grows the slice about its centre (the placement's origin).
    void Scale(double factor);
    void SetMatrix(const double m[16]);

    const std::array<double, 16>& GetPlacement() const { return m_placement; }
    void SetPlacement(const double m[16]) { SetMatrix(m); }
    double GetOffset() const { return m_offset; }

    // Takes a reference on the volume's grid, sets the property limits and
    // the colour range (unless fixed by the user) and builds the grid of the
    // shape.  False, holding nothing, without a volume, when its grid cannot
    // be read or when the slice's grid cannot be allocated (with a message).
    bool Load(CMsgStack& messages) override;
    // Frees the grid and gives the volume's reference back.
    void Unload(bool force) override;
    void Detach() override;
    // Completed without a property; pending without a volume; else the volume's.
    int32_t GetStatus() const override;
    bool IsComputing() const override;
    void SetPropertyRange(const float* pMin, const float* pMax) override;
    // The value range of the whole volume.
    void ComputePropertyRange(float* pMin, float* pMax) override;
    double GetBoundingRadius() const override;
    // 2 sphere, 3 cylinder, anything else a plane; a fresh grid without colours.
    void SetShape(int shape) override;
    // Writes the base and slice records into the stream m_fileName of the
    // storage; false for an empty name or a stream that cannot be written.
    bool Save(CFileHandle* pStorage) override;
    bool WriteRecords(CStream& out) const;
    // Reads the fields of a slice record whose id `card` has just read.
    bool ReadRecordFields(CCard& card);

    // Samples the volume at every grid vertex through the placement and
    // recolours; nothing without a volume or a grid.
    void BuildMesh() override;
    // The grids of the shapes in the slice's local frame; every vertex
    // without a colour until the next BuildMesh.  May throw std::bad_alloc.
    void BuildPlaneGrid();
    void BuildSphereGrid();
    void BuildCylinderGrid();

    // The ray through a window pixel (y from the top) under the current
    // model-view matrix times the placement.
    int PickAtPixel(int x, int y, int width, int height, int triangle) override;
    // Grid triangle t: for odd t the corners q, q + 1, q + C + 1, for even t
    // q + C, q, q + C + 1 (q = t / 2, C columns).  Stores the point where the
    // ray's line meets its plane, the normal tip on the viewer's side and
    // the interpolated value; 0 for a triangle off the grid, a ray parallel
    // to the triangle or a degenerate one.
    int IntersectRay(int triangle, const double ray[6]) override;

    // Selection pass (display flag 2): the grid's triangles, each named;
    // otherwise the coloured grid or its contour lines, the frame strips,
    // the unit grid and the pick marker.
    void Draw(uint32_t drawOptions, uint64_t displayWord) override;
    void ColorMesh() override;

    // Number of grid points; the arrays hold one entry (three floats for
    // positions and normals) per point when the grid is built.
    size_t GridPointCount() const;
    bool HasGrid() const;
    // The slice's size: the length of the placement's first column.
    double Size() const;

    int32_t m_fillMode = 1;   // 1 colour-mapped fill, 0 contour lines (set by Draw)
    int32_t m_seeThrough = 1; // stippled fill (set by Draw)
    int32_t m_showFrame = 1;  // the frame strips
    int32_t m_showGrid = 0;   // lines one model unit apart
    int32_t m_shape = 1;      // 1 plane, 2 sphere, 3 cylinder
    int32_t m_savedFlag = 1;  // kept with the record only
    float m_extent = 1.0f;    // cylinder half-length in slice units
    int32_t m_contours = 5;   // contour levels
    int32_t m_columns = 60;
    int32_t m_rows = 60;
    int32_t m_layers = 1;
    // The frame: triangle strips (point counts ending with 0), points, normals.
    std::vector<int32_t> m_frameStrips;
    std::vector<float> m_frameVertices;
    std::vector<float> m_frameNormals;
    std::vector<float> m_vertices;
    std::vector<float> m_normals;
    std::vector<float> m_values;
    std::vector<int32_t> m_colorIndex;
    // Grid positions lifted off both faces of an opaque slice, where its
    // contour lines are drawn.
    std::array<std::vector<float>, 2> m_contourVertices;

private:
    void FreeGrid();
    // Sizes every array for the grid and a frame of `framePoints` points in
    // `frameStrips` strips; colour indexes 256.
    void AllocateGrid(size_t framePoints, size_t frameStrips);
    // After a placement change.
    void PlacementChanged(bool dropPick);

    std::array<double, 16> m_placement{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    double m_offset = 0.0;
    // The volume whose grid this slice holds a reference on; null when none.
    CVolume* m_pHeldVolume = nullptr;
};

// Marching squares on one grid cell: the contour of the level through the
// corners (i, j), (i + 1, j), (i, j + 1), (i + 1, j + 1) as GL_LINES; none
// when a value is NaN.
void DrawContourCell(float level, const float* const corners[4], const float values[4]);
// Grid lines one model unit apart over the slice's shape.
void DrawSliceFrame(const CSlice& slice);
// Every grid triangle under its own name, inside the part name 2 (plain) or
// 3 (coloured by the property).
void DrawSlicePickTriangles(const CSlice& slice);
