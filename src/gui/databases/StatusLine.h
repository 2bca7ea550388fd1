#pragma once

// One line of text under the databases panel's tables: the current hit's
// name.  Its height is that of one line of its font and its width is what the
// layout gives it, whatever the text, so a new text repaints the line alone:
// the rows change often and a label sized by its text would lay the whole
// panel out again each time.  A text wider than the line ends in an ellipsis.
#include <QString>
#include <QWidget>

class CStatusLine : public QWidget
{
    Q_OBJECT

public:
    explicit CStatusLine(QWidget* pParent = nullptr);
    ~CStatusLine() override = default;

    QString Text() const { return m_text; }
    void SetText(const QString& text);
    // The text as drawn at the line's width now.
    QString ShownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* pEvent) override;
    void changeEvent(QEvent* pEvent) override;

private:
    QString m_text;
};
