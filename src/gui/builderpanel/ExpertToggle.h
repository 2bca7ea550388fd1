#pragma once

// The shape and bond-type buttons of the expert page.  Each writes its code
// into the builder state through the page's ExpertTriggered; a shape with
// attachment variants changes its code when the attachment is cycled.
#include <QSize>
#include <QString>
#include <QToolButton>

#include <memory>

class CExpertBuild;
class QAction;
class QIcon;

class CExpertToggle : public QToolButton
{
    Q_OBJECT

public:
    ~CExpertToggle() override;

    QAction* Action() const { return m_pAction; }

    int m_code = 0;

protected:
    CExpertToggle(const QString& imagePath, const QString& text, int code, CExpertBuild* pPage,
                  const QSize& iconSize);

private:
    std::unique_ptr<QIcon> m_pIcon;
    QAction* m_pAction = nullptr;
};

// A coordination shape: the code is the shape's template number.
class CHybridToggle : public CExpertToggle
{
    Q_OBJECT

public:
    CHybridToggle(const QString& imagePath, const QString& text, int code, CExpertBuild* pPage);
};

// A bond type for the double click in Add mode.
class CBondToggle : public CExpertToggle
{
    Q_OBJECT

public:
    CBondToggle(const QString& imagePath, const QString& text, int code, CExpertBuild* pPage);
};
