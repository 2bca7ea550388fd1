#pragma once

#include "core/model/Entity.h"

#include <array>
#include <cstdint>
#include <set>

class CFileHandle;
class COpenGLContext;
class CSSFile;

// A diagnostic drawing of a compound file's directory tree in the 3-D view:
// one circle per directory entry, red or black by the entry's red-black
// colour (a stream gets a second, inner circle), labelled with its name,
// index and subtree widths, with lines down to its left sibling, child and
// right sibling.  Nothing in the program makes one; it is kept for looking
// into documents.
class CTree : public CEntity
{
public:
    CTree();

    // Moves the diagram in the scene (applied before the present placement).
    void Translate(double dx, double dy);
    using CEntity::Draw;
    // Draws the tree of the handle's compound file into the current GL
    // context with the text of the rendering context; nothing for a handle
    // on a directory store.
    void Draw(const CFileHandle& document, COpenGLContext* pContext);
    // The horizontal room the subtree of the entry needs left and right of
    // its circle, in circle radii; 1 and 1 for an entry that cannot be read.
    void SubtreeExtents(int32_t index, double& left, double& right) const;

private:
    struct CEntry;

    bool ReadEntry(int32_t index, CEntry& entry) const;
    void SubtreeExtents(int32_t index, double& left, double& right,
                        std::set<int32_t>& path) const;
    void DrawNode(int32_t index, const std::array<double, 3>& position, std::set<int32_t>& path);
    void DrawLink(int32_t index, const std::array<double, 3>& from,
                  const std::array<double, 3>& offset, std::set<int32_t>& path);

    const CSSFile* m_pFile = nullptr;       // set for the length of a draw
    COpenGLContext* m_pContext = nullptr;   // set for the length of a draw
    std::array<double, 16> m_transform{};   // column-major placement in the scene
};
