#pragma once

// What an open document's molecules tell of its last list's jobs.
#include "core/jobfiles/MonitorMessages.h"

class CQuorDoc;

// The failed molecules as a finished list's report counts them, from the
// job logs the document's molecules were loaded with.
CListFailures DocumentJobFailures(const CQuorDoc& document);
