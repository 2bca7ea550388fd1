#pragma once

// The output browser as placed in an output window: it leaves the document's
// list when it goes.
#include "gui/calc/OutputBrowser.h"

class COutputView : public COutputBrowser
{
    Q_OBJECT

public:
    explicit COutputView(CQuorDoc* pDoc);
    ~COutputView() override;
};
