#pragma once

// What a document knows of an output view registered on it: the view shows
// its text again when the document's views refresh, and lets go of the
// document (closing its window) when the document goes.
class COutputBrowserLink
{
public:
    virtual ~COutputBrowserLink() = default;
    // Loads the chosen text again; with force the whole view is replaced now
    // and at the next growth of a followed file.
    virtual void ShowText(bool force) = 0;
    // The document is being destroyed: forget it and close the window.
    virtual void DocumentClosed() = 0;
};
