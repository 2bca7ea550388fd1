#include "core/nninterp/NNGeometry.h"

#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>

#include <algorithm>
#include <iterator>
#include <limits>
#include <utility>

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point = Kernel::Point_2;
// A vertex's slot, and the squared distance to its nearest other node (0
// where not kept): in single precision, so that the vertex stays as small as
// with its slot alone.
struct CNodeInfo
{
    int slot = 0;
    float closest2 = 0.0f;
};

using VertexBase = CGAL::Triangulation_vertex_base_with_info_2<CNodeInfo, Kernel>;
using DataStructure =
    CGAL::Triangulation_data_structure_2<VertexBase, CGAL::Triangulation_face_base_2<Kernel>>;
using Delaunay = CGAL::Delaunay_triangulation_2<Kernel, DataStructure>;
using VertexHandle = Delaunay::Vertex_handle;

} // namespace

struct CNNGeometry::CImpl
{
    Delaunay delaunay;
    std::vector<VertexHandle> bySlot; // index slot - 1; null for free slots
    mutable std::vector<Delaunay::Edge> boundary;
    mutable std::vector<std::pair<double, int>> along;
    mutable std::vector<VertexHandle> nearby;

    int SlotOf(const VertexHandle& v) const { return delaunay.is_infinite(v) ? 0 : v->info().slot; }

    // Visits the vertices around v, infinite one included, in the order and
    // from the start of the triangulation's vertex circulator.  In the plane
    // the faces are stepped through directly: the circulator's step is an
    // out-of-line call that checks the face's dimension each time.  v by
    // value: a visit may grow the vector it came from.
    template <typename TVisit> void ForEachAround(VertexHandle v, TVisit visit) const
    {
        if (delaunay.dimension() != 2) {
            Delaunay::Vertex_circulator around = delaunay.incident_vertices(v);
            const Delaunay::Vertex_circulator first = around;
            do
                visit(VertexHandle(around));
            while (++around != first);
            return;
        }
        const Delaunay::Face_handle first = v->face();
        Delaunay::Face_handle face = first;
        do {
            const int next = Delaunay::ccw(face->index(v));
            visit(face->vertex(next));
            face = face->neighbor(next);
        } while (face != first);
    }

    // Appends v (0 and no point for the infinite vertex) to the ring.
    void PushVertex(const VertexHandle& v, CRing& ring) const
    {
        if (delaunay.is_infinite(v))
            ring.Push(0, NNPoint());
        else
            ring.Push(v->info().slot, {v->point().x(), v->point().y()});
    }

    void PushSlot(int slot, CRing& ring) const
    {
        PushVertex(bySlot[static_cast<size_t>(slot - 1)], ring);
    }

    Delaunay::Face_handle FaceNear(int slot) const
    {
        if (slot < 1 || slot > static_cast<int>(bySlot.size()) ||
            bySlot[static_cast<size_t>(slot - 1)] == VertexHandle())
            return Delaunay::Face_handle();
        return bySlot[static_cast<size_t>(slot - 1)]->face();
    }

    void AllNodes(std::vector<int>& slots) const
    {
        slots.clear();
        for (auto v = delaunay.finite_vertices_begin(); v != delaunay.finite_vertices_end(); ++v)
            slots.push_back(v->info().slot);
    }

    // Nodes all on one line (dimension 1): sorted along it.
    void NodesAlongLine(const Point& origin, double dx, double dy) const
    {
        along.clear();
        for (auto v = delaunay.finite_vertices_begin(); v != delaunay.finite_vertices_end(); ++v)
            along.emplace_back((v->point().x() - origin.x()) * dx +
                                   (v->point().y() - origin.y()) * dy,
                               v->info().slot);
        std::sort(along.begin(), along.end());
    }

    void PointRingOnLine(const Point& p, CRing& ring) const
    {
        auto v = delaunay.finite_vertices_begin();
        const Point a = v->point();
        ++v;
        const Point b = v->point();
        const double dx = b.x() - a.x();
        const double dy = b.y() - a.y();
        NodesAlongLine(a, dx, dy);
        const CGAL::Orientation side = CGAL::orientation(a, b, p);
        if (side == CGAL::COLLINEAR) {
            // Between its two neighbours along the line; no triangle forms.
            const double key = (p.x() - a.x()) * dx + (p.y() - a.y()) * dy;
            const auto next = std::lower_bound(along.begin(), along.end(), std::make_pair(key, 0));
            if (next != along.begin())
                PushSlot(std::prev(next)->second, ring);
            if (next != along.end())
                PushSlot(next->second, ring);
            return;
        }
        // Off the line every node becomes a neighbour, in a fan of triangles.
        ring.hasFaces = true;
        if (side == CGAL::LEFT_TURN)
            for (const auto& entry : along)
                PushSlot(entry.second, ring);
        else
            for (auto entry = along.rbegin(); entry != along.rend(); ++entry)
                PushSlot(entry->second, ring);
        ring.Push(0, NNPoint());
    }

    // The boundary of the conflict zone, seen from inside, chained into the
    // anticlockwise ring of the point's future neighbours.
    void PointRingInPlane(const Point& p, int nearSlot, CRing& ring) const
    {
        ring.hasFaces = true;
        boundary.clear();
        delaunay.get_boundary_of_conflicts(p, std::back_inserter(boundary), FaceNear(nearSlot));
        if (boundary.empty())
            return;
        const auto from = [](const Delaunay::Edge& e) {
            return e.first->vertex(Delaunay::cw(e.second));
        };
        const auto to = [](const Delaunay::Edge& e) {
            return e.first->vertex(Delaunay::ccw(e.second));
        };
        VertexHandle current = from(boundary.front());
        for (size_t step = 0; step < boundary.size(); ++step) {
            PushVertex(current, ring);
            const auto edge =
                std::find_if(boundary.begin(), boundary.end(),
                             [&](const Delaunay::Edge& e) { return from(e) == current; });
            if (edge == boundary.end())
                break;
            current = to(*edge);
        }
    }
};

CNNGeometry::CNNGeometry() : m_pImpl(std::make_unique<CImpl>()) {}
CNNGeometry::~CNNGeometry() = default;

void CNNGeometry::Reset(int slotCount)
{
    m_pImpl->delaunay.clear();
    m_pImpl->bySlot.assign(static_cast<size_t>(std::max(slotCount, 0)), VertexHandle());
}

void CNNGeometry::Insert(int slot, NNPoint p, int nearSlot, std::vector<int>& changed,
                         CRing* pRing)
{
    CImpl& impl = *m_pImpl;
    const int dimension = impl.delaunay.dimension();
    const VertexHandle v = impl.delaunay.insert(Point(p.m_x, p.m_y), impl.FaceNear(nearSlot));
    v->info() = {slot, 0.0f};
    impl.bySlot[static_cast<size_t>(slot - 1)] = v;
    changed.clear();
    if (impl.delaunay.dimension() != dimension) {
        impl.AllNodes(changed);
        return;
    }
    if (impl.delaunay.dimension() < 1)
        return;
    if (pRing) {
        NodeRing(slot, *pRing);
        for (int neighbour : pRing->nodeSlots)
            if (neighbour != 0)
                changed.push_back(neighbour);
        return;
    }
    impl.ForEachAround(v, [&](const VertexHandle& around) {
        if (!impl.delaunay.is_infinite(around))
            changed.push_back(around->info().slot);
    });
}

CNNGeometry::CPlaneInsertion CNNGeometry::InsertInPlane(int slot, NNPoint p, int nearSlot,
                                                        std::vector<int>& changed, CRing& ring)
{
    CImpl& impl = *m_pImpl;
    CPlaneInsertion result;
    const auto squared = [p](const VertexHandle& v) {
        const Point& q = v->point();
        return (q.x() - p.m_x) * (q.x() - p.m_x) + (q.y() - p.m_y) * (q.y() - p.m_y);
    };
    const std::size_t before = impl.delaunay.number_of_vertices();
    const VertexHandle v = impl.delaunay.insert(Point(p.m_x, p.m_y), impl.FaceNear(nearSlot));
    changed.clear();
    ring.Clear();
    ring.hasFaces = true;
    if (impl.delaunay.number_of_vertices() == before) {
        result.duplicate = true;
        result.nearest = v->info().slot;
        return result;
    }
    v->info() = {slot, 0.0f};
    impl.bySlot[static_cast<size_t>(slot - 1)] = v;
    // The point's nearest node is one of its neighbours.
    std::vector<VertexHandle>& around = impl.nearby;
    around.clear();
    VertexHandle nearest;
    double distance2 = std::numeric_limits<double>::infinity();
    impl.ForEachAround(v, [&](const VertexHandle& w) {
        impl.PushVertex(w, ring);
        if (impl.delaunay.is_infinite(w))
            return;
        changed.push_back(w->info().slot);
        around.push_back(w);
        const double d2 = squared(w);
        if (d2 < distance2) {
            nearest = w;
            distance2 = d2;
        }
    });
    result.distance2 = distance2;
    const double tie = distance2 * (1.0 + 1e-9);
    const double reach = distance2 * (1.0 + 4e-9);
    // A node as near as the nearest one, within rounding, that is no
    // neighbour of the point lies beyond a right angle at the nearest node
    // (otherwise the disc on it and the point would be empty), so within a
    // few parts in a billion of the nearest node's distance from it: the
    // nearest node's own nearest distance rules that out without reading
    // its ring.
    bool searchFar = static_cast<double>(nearest->info().closest2) <= 1e-8 * distance2;
    for (const VertexHandle& w : around)
        searchFar = searchFar || (w != nearest && squared(w) <= reach);
    bool clear = true;
    if (searchFar) {
        // The nodes within a disc about the point lead down to it through
        // the triangulation, the last step from one of its neighbours: a
        // search from those neighbours inside the disc, the point itself
        // left out, meets every node whose rounded distance could tie.
        std::vector<VertexHandle> found;
        for (const VertexHandle& w : around)
            if (w == nearest || squared(w) <= reach)
                found.push_back(w);
        for (size_t k = 0; k < found.size() && clear; ++k) {
            clear = found[k] == nearest || squared(found[k]) > tie;
            impl.ForEachAround(found[k], [&](const VertexHandle& w) {
                if (!clear || w == v || impl.delaunay.is_infinite(w))
                    return;
                const double d2 = squared(w);
                if (d2 > reach || std::find(found.begin(), found.end(), w) != found.end())
                    return;
                clear = d2 > tie;
                found.push_back(w);
            });
        }
    }
    if (clear)
        result.nearest = nearest->info().slot;
    // Each neighbour's nearest distance, and the point's own: a node's
    // nearest node, inserted after it, is that one's neighbour.  A node
    // without one kept (0) stays without.
    const auto single = [](double d2) {
        return std::min(static_cast<float>(d2), std::numeric_limits<float>::max());
    };
    for (const VertexHandle& w : around) {
        float& closest2 = w->info().closest2;
        closest2 = std::min(closest2, single(squared(w)));
    }
    v->info().closest2 = single(distance2);
    return result;
}

double CNNGeometry::InsertSpanning(int slot, NNPoint p, int nearSlot)
{
    CImpl& impl = *m_pImpl;
    const std::size_t before = impl.delaunay.number_of_vertices();
    const VertexHandle v = impl.delaunay.insert(Point(p.m_x, p.m_y), impl.FaceNear(nearSlot));
    if (impl.delaunay.number_of_vertices() == before)
        return -1.0;
    v->info() = {slot, 0.0f};
    impl.bySlot[static_cast<size_t>(slot - 1)] = v;
    double distance2 = std::numeric_limits<double>::infinity();
    impl.ForEachAround(v, [&](const VertexHandle& w) {
        if (impl.delaunay.is_infinite(w))
            return;
        const Point& q = w->point();
        distance2 = std::min(distance2, (q.x() - p.m_x) * (q.x() - p.m_x) +
                                            (q.y() - p.m_y) * (q.y() - p.m_y));
    });
    return distance2;
}

namespace {

void PrefetchAddress(const void* address)
{
#if defined(__GNUC__)
    __builtin_prefetch(address);
#else
    (void)address;
#endif
}

} // namespace

void CNNGeometry::Prefetch(int slot, int step) const
{
    const CImpl& impl = *m_pImpl;
    if (slot < 1 || slot > static_cast<int>(impl.bySlot.size()))
        return;
    const VertexHandle& entry = impl.bySlot[static_cast<size_t>(slot - 1)];
    if (step == 0) {
        PrefetchAddress(&entry);
        return;
    }
    if (entry == VertexHandle())
        return;
    if (step == 1)
        PrefetchAddress(&*entry);
    else if (entry->face() != Delaunay::Face_handle())
        PrefetchAddress(&*entry->face());
}

void CNNGeometry::NodeRing(int slot, CRing& ring) const
{
    const CImpl& impl = *m_pImpl;
    ring.Clear();
    ring.hasFaces = impl.delaunay.dimension() == 2;
    const VertexHandle v = impl.bySlot[static_cast<size_t>(slot - 1)];
    ring.center = {v->point().x(), v->point().y()};
    if (impl.delaunay.dimension() < 1)
        return;
    impl.ForEachAround(v, [&](const VertexHandle& around) {
        if (ring.hasFaces || !impl.delaunay.is_infinite(around))
            impl.PushVertex(around, ring);
    });
}

int CNNGeometry::NearestNode(NNPoint p, int nearSlot) const
{
    const CImpl& impl = *m_pImpl;
    if (impl.delaunay.number_of_vertices() == 0)
        return 0;
    const VertexHandle v =
        impl.delaunay.nearest_vertex(Point(p.m_x, p.m_y), impl.FaceNear(nearSlot));
    return v == VertexHandle() ? 0 : impl.SlotOf(v);
}

void CNNGeometry::PointRing(NNPoint p, int nearSlot, CRing& ring) const
{
    const CImpl& impl = *m_pImpl;
    ring.Clear();
    ring.hasFaces = false;
    const Point point(p.m_x, p.m_y);
    switch (impl.delaunay.dimension()) {
    case 0:
        impl.PushVertex(impl.delaunay.finite_vertices_begin(), ring);
        break;
    case 1:
        impl.PointRingOnLine(point, ring);
        break;
    case 2:
        impl.PointRingInPlane(point, nearSlot, ring);
        break;
    default:
        break;
    }
}

int CNNGeometry::ClearlyNearestNode(NNPoint p, int nearSlot, double& distance2) const
{
    const CImpl& impl = *m_pImpl;
    if (impl.delaunay.number_of_vertices() == 0)
        return 0;
    const auto squared = [p](const VertexHandle& v) {
        const Point& q = v->point();
        return (q.x() - p.m_x) * (q.x() - p.m_x) + (q.y() - p.m_y) * (q.y() - p.m_y);
    };
    const bool nearKnown = nearSlot >= 1 && nearSlot <= static_cast<int>(impl.bySlot.size()) &&
                           impl.bySlot[static_cast<size_t>(nearSlot - 1)] != VertexHandle();
    VertexHandle nearest = nearKnown ? impl.bySlot[static_cast<size_t>(nearSlot - 1)]
                                     : VertexHandle(impl.delaunay.finite_vertices_begin());
    distance2 = squared(nearest);
    if (impl.delaunay.dimension() < 1)
        return nearest->info().slot;
    const auto forEachNeighbour = [&impl](const VertexHandle& v, auto visit) {
        impl.ForEachAround(v, [&](const VertexHandle& around) {
            if (!impl.delaunay.is_infinite(around))
                visit(around);
        });
    };
    // Downhill through the triangulation to a node no neighbour of which is
    // nearer by the rounded distances.
    double nextNearest = 0.0; // of the neighbours of the node the walk ends at
    for (VertexHandle from; from != nearest;) {
        from = nearest;
        nextNearest = std::numeric_limits<double>::infinity();
        forEachNeighbour(from, [&](const VertexHandle& v) {
            const double d2 = squared(v);
            nextNearest = std::min(nextNearest, d2);
            if (d2 < distance2) {
                nearest = v;
                distance2 = d2;
            }
        });
    }
    // The nodes within a disc about p are connected through the triangulation
    // (from each one a neighbour leads nearer p).  So a search from that node
    // through the neighbours inside a slightly larger disc meets every node
    // whose rounded distance could tie with its own, and a node truly nearer
    // than it that rounding hid from the walk.
    const double tie = distance2 * (1.0 + 1e-9);
    const double reach = distance2 * (1.0 + 4e-9);
    if (nextNearest > reach)
        return nearest->info().slot; // the disc holds no other node
    std::vector<VertexHandle>& found = impl.nearby;
    found.assign(1, nearest);
    bool clear = true;
    for (size_t k = 0; k < found.size() && clear; ++k)
        forEachNeighbour(found[k], [&](const VertexHandle& v) {
            const double d2 = squared(v);
            if (!clear || d2 > reach || std::find(found.begin(), found.end(), v) != found.end())
                return;
            clear = d2 > tie;
            found.push_back(v);
        });
    return clear ? nearest->info().slot : 0;
}

int CNNGeometry::Dimension() const
{
    return m_pImpl->delaunay.dimension();
}
