// The ring-bond test shared by the placement steps: a bond is a bridge when
// no ring runs through it, found by depth-first discovery times and low
// points.  The walk keeps its own stack, since chains and polymers can be
// deeper than the call stack allows.
#include "core/structure/SmilesSupport.h"

#include <algorithm>

std::vector<std::pair<size_t, size_t>>
SmilesBridgeBonds(const std::vector<std::vector<size_t>>& neighbours, std::vector<int>* pComponent)
{
    struct CStep
    {
        size_t atom;
        size_t parent;
        bool parentSkipped; // a second bond to the parent closes a ring
        size_t next;
    };
    const size_t n = neighbours.size();
    std::vector<int> discovered(n, -1);
    std::vector<int> low(n, 0);
    std::vector<std::pair<size_t, size_t>> bridges;
    if (pComponent)
        pComponent->assign(n, -1);
    int time = 0;
    int component = 0;
    for (size_t root = 0; root < n; ++root) {
        if (discovered[root] >= 0)
            continue;
        std::vector<CStep> stack = {{root, n, false, 0}};
        discovered[root] = low[root] = time++;
        if (pComponent)
            (*pComponent)[root] = component;
        while (!stack.empty()) {
            CStep& top = stack.back();
            const size_t v = top.atom;
            if (top.next < neighbours[v].size()) {
                const size_t w = neighbours[v][top.next++];
                if (w == top.parent && !top.parentSkipped) {
                    top.parentSkipped = true;
                } else if (discovered[w] < 0) {
                    discovered[w] = low[w] = time++;
                    if (pComponent)
                        (*pComponent)[w] = component;
                    stack.push_back({w, v, false, 0});
                } else {
                    low[v] = std::min(low[v], discovered[w]);
                }
                continue;
            }
            stack.pop_back();
            if (stack.empty())
                break;
            const size_t p = stack.back().atom;
            low[p] = std::min(low[p], low[v]);
            if (low[v] > discovered[p])
                bridges.emplace_back(std::min(p, v), std::max(p, v));
        }
        ++component;
    }
    std::sort(bridges.begin(), bridges.end());
    return bridges;
}
