/*
 * Fits a surface through scattered heights with CGAL and answers point and grid queries on it. The
 * calls have an order: nnTriangulate builds the mesh, nnEstimateGradients adds heights and slopes,
 * and a query before both have succeeded returns NN_FAILED. They share one CImpl, in which a
 * vertex's info() is the index of the first data point at its position and keys the height and
 * gradient tables. A query is tested against the boundary lines, located in the mesh from a hint,
 * then answered by a vertex's own values, a blend inside the hull or an extension of the nearest
 * hull edge.
 */
#include "core/nninterp/NaturalNeighbour.h"

#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Interpolation_gradient_fitting_traits_2.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>
#include <CGAL/interpolation_functions.h>
#include <CGAL/natural_neighbor_coordinates_2.h>
#include <CGAL/sibson_gradient_fitting.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point = Kernel::Point_2;
using Vector = Kernel::Vector_2;
using VertexBase = CGAL::Triangulation_vertex_base_with_info_2<int, Kernel>;
using DataStructure =
    CGAL::Triangulation_data_structure_2<VertexBase, CGAL::Triangulation_face_base_2<Kernel>>;
using Delaunay = CGAL::Delaunay_triangulation_2<Kernel, DataStructure>;
using GradientTraits = CGAL::Interpolation_gradient_fitting_traits_2<Kernel>;
using VertexHandle = Delaunay::Vertex_handle;
// Natural neighbours by vertex, so that their heights and gradients are read
// by the vertex's index rather than searched for by position.
using Coordinates = std::vector<std::pair<VertexHandle, double>>;
using KeepVertex = CGAL::Identity<std::pair<VertexHandle, double>>;

// A fit over neighbours that lie on one line through the vertex has a singular system; callers
// replace a non-finite gradient by zero.
bool IsFinite(const Vector& v)
{
    return std::isfinite(v.x()) && std::isfinite(v.y());
}

// A vertex's entry of a table indexed by the vertex's data index, as the
// interpolation functions ask for it: the value and whether it is known.
template <typename TValue> class CVertexTable
{
public:
    using result_type = std::pair<TValue, bool>;

    // Keeps the vector's address, so copies of the table are cheap, but the vector must outlive
    // them.
    explicit CVertexTable(const std::vector<TValue>& values) : m_pValues(&values) {}
    result_type operator()(const VertexHandle& vertex) const
    {
        // The flag is true without a lookup, so the table must already have an entry at this
        // vertex's index.
        return {(*m_pValues)[static_cast<size_t>(vertex->info())], true};
    }

private:
    const std::vector<TValue>* m_pValues;
};

} // namespace

struct CNNTriangulation::CImpl
{
    Delaunay m_delaunay;
    std::vector<CNNLine> m_boundary;
    std::vector<Delaunay::Vertex_handle> m_vertices; // by data index; duplicates share one
    // By a vertex's index (the data index of its first point); entries of
    // the later points at one position stay unused.
    std::vector<double> m_heights;
    std::vector<Vector> m_gradients;
    // Set once the points span the plane; m_hasGradients follows when the tables below info() are
    // filled, and Interpolate checks that one alone.
    bool m_triangulated = false;
    bool m_hasGradients = false;

    // A point exactly on a line counts as inside, and an empty boundary lets everything in. With a
    // = 1, b = 0, c = -10, x = 10 passes and x = 10.5 does not.
    bool Inside(double x, double y) const
    {
        return std::all_of(m_boundary.begin(), m_boundary.end(), [x, y](const CNNLine& line) {
            return line.m_a * x + line.m_b * y + line.m_c <= 0.0;
        });
    }

    // Hints are the vertex index plus one, so that 0 can mean no hint; StartFace takes the one off
    // again.
    int HintOf(const Delaunay::Vertex_handle& vertex) const { return vertex->info() + 1; }
    double HeightOf(const Delaunay::Vertex_handle& vertex) const
    {
        return m_heights[static_cast<size_t>(vertex->info())];
    }
    const Vector& GradientOf(const Delaunay::Vertex_handle& vertex) const
    {
        return m_gradients[static_cast<size_t>(vertex->info())];
    }

    // A hint decides where the walk through the faces begins. One out of range gives a null face,
    // from which CGAL picks its own start.
    Delaunay::Face_handle StartFace(int hint) const
    {
        if (hint <= 0 || hint > static_cast<int>(m_vertices.size()))
            return Delaunay::Face_handle();
        return m_vertices[static_cast<size_t>(hint - 1)]->face();
    }

    // Sibson's fit over the given neighbours and weights.
    Vector FitGradient(const Coordinates& neighbours, double norm,
                       const Delaunay::Vertex_handle& at) const
    {
        const Vector gradient = CGAL::sibson_gradient_fitting(
            neighbours.begin(), neighbours.end(), norm, at->point(), HeightOf(at),
            CVertexTable<double>(m_heights), GradientTraits());
        return IsFinite(gradient) ? gradient : Vector(0.0, 0.0);
    }

    // A hull vertex has no natural-neighbour coordinates of its own; its
    // Delaunay neighbours, weighted alike, stand in for them.
    Vector FitHullGradient(const Delaunay::Vertex_handle& vertex) const
    {
        Coordinates neighbours;
        Delaunay::Vertex_circulator around = m_delaunay.incident_vertices(vertex);
        const Delaunay::Vertex_circulator first = around;
        do {
            // The infinite vertex neighbours every hull vertex but has no position or height to
            // fit to.
            if (!m_delaunay.is_infinite(around))
                neighbours.emplace_back(around, 1.0);
        } while (++around != first);
        // Two unknown slopes need at least two neighbours.
        if (neighbours.size() < 2)
            return Vector(0.0, 0.0);
        return FitGradient(neighbours, static_cast<double>(neighbours.size()), vertex);
    }

    // Sibson's C1 blend inside the hull; the slopes are the blended gradients.
    int InsideHull(const Point& p, const Coordinates& coordinates, double norm,
                   CNNValue& result) const
    {
        const auto blend = CGAL::sibson_c1_interpolation_square(
            coordinates.begin(), coordinates.end(), norm, p,
            CVertexTable<double>(m_heights), CVertexTable<Vector>(m_gradients), GradientTraits());
        if (!blend.second || !std::isfinite(blend.first))
            return NN_FAILED;
        // The weights are not normalised, so the sums are divided by norm at the end: weights 1
        // and 3 with x slopes 2 and 6 and norm 4 give (2 + 18) / 4 = 5. In a linear field the
        // gradients agree and their average is exact.
        double gx = 0.0;
        double gy = 0.0;
        for (const auto& [vertex, weight] : coordinates) {
            const Vector& g = GradientOf(vertex);
            gx += weight * g.x();
            gy += weight * g.y();
        }
        result.m_value = blend.first;
        result.m_dzdx = gx / norm;
        result.m_dzdy = gy / norm;
        return NN_OK;
    }

    // Beyond the hull: the tangent planes of the nearest hull edge's two
    // ends, blended along that edge.
    int BeyondHull(const Point& p, CNNValue& result) const
    {
        double best = std::numeric_limits<double>::infinity();
        Delaunay::Vertex_handle a;
        Delaunay::Vertex_handle b;
        double along = 0.0;
        // The neighbours of the infinite vertex are the hull vertices in order, so each one and
        // its successor form a hull edge, and the circulator closes the loop.
        Delaunay::Vertex_circulator hull = m_delaunay.incident_vertices(m_delaunay.infinite_vertex());
        const Delaunay::Vertex_circulator first = hull;
        do {
            Delaunay::Vertex_circulator next = hull;
            ++next;
            const Vector edge = next->point() - hull->point();
            const double length2 = edge.squared_length();
            double t = length2 > 0.0 ? ((p - hull->point()) * edge) / length2 : 0.0;
            // Clamping makes an end the nearest point when the projection falls past it. For the
            // edge (0, 0) to (4, 0), the point (1, -2) gives t = 0.25 and d2 = 4, while (6, -1)
            // gives 1.5, cut to 1, and d2 = 5.
            t = std::clamp(t, 0.0, 1.0);
            const Point q = hull->point() + t * edge;
            const double d2 = CGAL::squared_distance(p, q);
            // Past a corner the two edges meeting there tie, one with t = 1 and the other with t =
            // 0. Both put the full weight on the shared vertex, so it does not matter which is
            // kept.
            if (d2 < best) {
                best = d2;
                a = hull;
                b = next;
                along = t;
            }
        } while (++hull != first);
        if (a == Delaunay::Vertex_handle())
            return NN_FAILED;
        // Height at p of the tangent plane through v; the gradient is handed back too, for the
        // blended slopes.
        const auto plane = [this, &p](const Delaunay::Vertex_handle& v, Vector& g) {
            g = GradientOf(v);
            return HeightOf(v) + g * (p - v->point());
        };
        Vector ga;
        Vector gb;
        const double za = plane(a, ga);
        const double zb = plane(b, gb);
        // With along = 0.25, za = 10 and zb = 14 the height is 7.5 + 3.5 = 11.
        result.m_value = (1.0 - along) * za + along * zb;
        result.m_dzdx = (1.0 - along) * ga.x() + along * gb.x();
        result.m_dzdy = (1.0 - along) * ga.y() + along * gb.y();
        result.m_hint = HintOf(along < 0.5 ? a : b);
        // The result is already written when a non-finite height is refused, so callers must go by
        // the status.
        return std::isfinite(result.m_value) ? NN_OK : NN_FAILED;
    }

    int Interpolate(double x, double y, int hint, CNNValue& result) const
    {
        if (!m_hasGradients)
            return NN_FAILED;
        if (!Inside(x, y))
            return NN_OUTSIDE;
        const Point p(x, y);
        Delaunay::Locate_type type;
        int index = 0;
        const Delaunay::Face_handle face = m_delaunay.locate(p, type, index, StartFace(hint));
        // An exact hit is answered from the tables, without a blend. Where several data points
        // share the position, the height is their mean.
        if (type == Delaunay::VERTEX) {
            const Delaunay::Vertex_handle vertex = face->vertex(index);
            const Vector& g = GradientOf(vertex);
            result.m_value = HeightOf(vertex);
            result.m_dzdx = g.x();
            result.m_dzdy = g.y();
            result.m_hint = HintOf(vertex);
            return NN_AT_DATA_POINT;
        }
        if (type == Delaunay::OUTSIDE_CONVEX_HULL)
            return BeyondHull(p, result);
        Coordinates coordinates;
        // Passing the face found above spares CGAL a second search.
        const auto found = CGAL::natural_neighbor_coordinates_2(
            m_delaunay, p, std::back_inserter(coordinates), KeepVertex(), face);
        // Written as a negated comparison so that a NaN norm is refused along with zero and
        // negative ones; the hull edge then supplies the answer.
        if (!found.third || coordinates.empty() || !(found.second > 0.0))
            return BeyondHull(p, result);
        // The hint is the first finite corner of the face, since the infinite vertex stands for no
        // data point.
        for (int k = 0; k < 3; ++k)
            if (!m_delaunay.is_infinite(face->vertex(k))) {
                result.m_hint = HintOf(face->vertex(k));
                break;
            }
        return InsideHull(p, coordinates, found.second, result);
    }
};

CNNTriangulation::CNNTriangulation() : m_pImpl(std::make_unique<CImpl>()) {}
CNNTriangulation::~CNNTriangulation() = default;
// A moved-from object holds no CImpl, so it must be assigned a new triangulation before Impl() is
// used again.
CNNTriangulation::CNNTriangulation(CNNTriangulation&&) noexcept = default;
CNNTriangulation& CNNTriangulation::operator=(CNNTriangulation&&) noexcept = default;

int nnTriangulate(const std::vector<CNNLine>& boundary, const double* xy, int n,
                  CNNTriangulation& triangulation)
{
    CNNTriangulation::CImpl& impl = triangulation.Impl();
    // Drops the previous mesh, tables and both flags, so that after a failure below the later
    // routines refuse to run.
    impl = CNNTriangulation::CImpl();
    impl.m_boundary = boundary;
    // CGAL reports a broken precondition by an exception; the caller gets a status.
    try {
        Delaunay::Vertex_handle last;
        for (int i = 0; i < n; ++i) {
            const Point p(xy[2 * i], xy[2 * i + 1]);
            // Inserting a repeated position returns the existing vertex and leaves the count
            // unchanged. For points A, B, A the vertices carry 0 and 1, and m_vertices still gets
            // three entries, the third being A's vertex again.
            const size_t before = impl.m_delaunay.number_of_vertices();
            // Starting at the previous point's vertex keeps the search short when successive
            // points lie close together.
            const Delaunay::Face_handle start =
                last == Delaunay::Vertex_handle() ? Delaunay::Face_handle() : last->face();
            last = impl.m_delaunay.insert(p, start);
            if (impl.m_delaunay.number_of_vertices() > before)
                last->info() = i; // a repeated position keeps its first index
            impl.m_vertices.push_back(last);
        }
    } catch (const std::exception&) {
        return NN_FAILED;
    }
    // Points on one line, or fewer than three, leave the dimension below 2. That also covers n =
    // 0.
    impl.m_triangulated = impl.m_delaunay.dimension() == 2;
    return impl.m_triangulated ? NN_OK : NN_FAILED;
}

// Reads one height and writes two gradient components for each point given to nnTriangulate. It
// can be called again with other heights on the same mesh.
int nnEstimateGradients(CNNTriangulation& triangulation, const double* heights, double* gradients)
{
    CNNTriangulation::CImpl& impl = triangulation.Impl();
    if (!impl.m_triangulated)
        return NN_FAILED;
    // Points at one position share a vertex and the mean of their heights.
    const size_t n = impl.m_vertices.size();
    // If points 0 and 2 coincide with heights 10 and 14, sums[0] is 24 and counts[0] is 2, so the
    // vertex gets 12; entry 2 has count 0 and stays zero.
    std::vector<double> sums(n, 0.0);
    std::vector<int> counts(n, 0);
    for (size_t i = 0; i < n; ++i) {
        const auto vertex = static_cast<size_t>(impl.m_vertices[i]->info());
        sums[vertex] += heights[i];
        ++counts[vertex];
    }
    // The heights must be in place before the fit, which reads them through CVertexTable.
    impl.m_heights.assign(n, 0.0);
    for (size_t i = 0; i < n; ++i)
        if (counts[i] > 0)
            impl.m_heights[i] = sums[i] / counts[i];
    try {
        std::vector<std::pair<VertexHandle, Vector>> fitted;
        CGAL::sibson_gradient_fitting_nn_2(impl.m_delaunay, std::back_inserter(fitted),
                                           CGAL::Identity<std::pair<VertexHandle, Vector>>(),
                                           CVertexTable<double>(impl.m_heights),
                                           GradientTraits());
        impl.m_gradients.assign(n, Vector(0.0, 0.0));
        // Marks the vertices CGAL fitted; those it left out, on the hull, are filled in by
        // FitHullGradient.
        std::vector<bool> hasGradient(n, false);
        for (const auto& [vertex, gradient] : fitted) {
            const auto index = static_cast<size_t>(vertex->info());
            impl.m_gradients[index] = IsFinite(gradient) ? gradient : Vector(0.0, 0.0);
            hasGradient[index] = true;
        }
        for (auto v = impl.m_delaunay.finite_vertices_begin();
             v != impl.m_delaunay.finite_vertices_end(); ++v)
            if (!hasGradient[static_cast<size_t>(v->info())])
                impl.m_gradients[static_cast<size_t>(v->info())] = impl.FitHullGradient(v);
    } catch (const std::exception&) {
        return NN_FAILED;
    }
    // Going through m_vertices gives points at one position the same gradient.
    for (size_t i = 0; i < n; ++i) {
        const Vector& g = impl.GradientOf(impl.m_vertices[i]);
        gradients[2 * i] = g.x();
        gradients[2 * i + 1] = g.y();
    }
    impl.m_hasGradients = true;
    return NN_OK;
}

int nnInterpolatePoint(const CNNTriangulation& triangulation, double x, double y, int hint,
                       CNNValue& result)
{
    // As in nnTriangulate, an exception from CGAL becomes a status.
    try {
        return triangulation.Impl().Interpolate(x, y, hint, result);
    } catch (const std::exception&) {
        return NN_FAILED;
    }
}

int nnInterpolateGrid(const CNNTriangulation& triangulation, double* values, double* dzdx,
                      double* dzdy, int leading, int nx, int ny, double xmin, double xmax,
                      double ymin, double ymax, double& minimum, double& maximum)
{
    minimum = std::numeric_limits<double>::infinity();
    maximum = -std::numeric_limits<double>::infinity();
    std::vector<size_t> outside;
    int status = NN_OK;
    int columnHint = 0;
    for (int i = 0; i < nx; ++i) {
        // Cell centres: xmin = 0, xmax = 8 and nx = 4 give 1, 3, 5 and 7.
        const double x = xmin + (i + 0.5) * (xmax - xmin) / nx;
        // A column begins near the first node answered in the column before, not near its last
        // one, which lies at the far end of y. A column wholly outside leaves columnHint as it
        // was.
        int hint = columnHint;
        int firstHint = 0;
        for (int j = 0; j < ny; ++j) {
            const double y = ymin + (j + 0.5) * (ymax - ymin) / ny;
            // Widened before multiplying so that a large grid does not overflow int. leading must
            // be at least nx, or rows would overlap.
            const size_t k = static_cast<size_t>(j) * static_cast<size_t>(leading) + i;
            CNNValue result;
            const int found = nnInterpolatePoint(triangulation, x, y, hint, result);
            // One outside node is enough to make the final status NN_OUTSIDE, though the pass goes
            // on and the other nodes are filled normally.
            if (found == NN_OUTSIDE) {
                outside.push_back(k);
                status = NN_OUTSIDE;
                continue;
            }
            if (found != NN_OK && found != NN_AT_DATA_POINT)
                return found;
            values[k] = result.m_value;
            dzdx[k] = result.m_dzdx;
            dzdy[k] = result.m_dzdy;
            minimum = std::min(minimum, result.m_value);
            maximum = std::max(maximum, result.m_value);
            hint = result.m_hint;
            if (firstHint == 0)
                firstHint = result.m_hint;
        }
        if (firstHint != 0)
            columnHint = firstHint;
    }
    // Filled after the pass because the value depends on the final range: heights from 10 to 30
    // give -10, one full range below the minimum. These nodes do not enter minimum or maximum.
    for (size_t k : outside) {
        values[k] = 2.0 * minimum - maximum;
        dzdx[k] = 0.0;
        dzdy[k] = 0.0;
    }
    return status;
}
