#pragma once

// The form pieces the plot page's "Plot" tab and the curve page's "Curve" tab
// share: right-aligned captions, caption-and-field rows of their grid, the
// pane's one row held in the top-left corner, and the refresh after an edit
// of a plot or a curve.
class CQuorDoc;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QString;
class QWidget;

QLabel* RightLabel(const QString& text, QWidget* pParent);
// The caption in column 0 of the grid's row, the field beside it over
// `columns` columns.
void AddCaptionedRow(QGridLayout& grid, int row, QWidget* pCaption, QWidget* pField, int columns);
// The pane's one row, with margins of 4, in the top-left cell of a grid laid
// over the whole pane whose space to the right and below stays free; the
// caller fills the row.
QHBoxLayout* TopLeftRow(QWidget& pane);
// Refreshes the main window, then marks the plots changed.
void RefreshChangedPlots(CQuorDoc& document);
