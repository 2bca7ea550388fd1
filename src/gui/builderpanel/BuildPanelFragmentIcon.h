#pragma once

// The builder's icon preview: the icon of the current choice with an
// optional caption over it.  A press anywhere reports clicked(); the panel
// turns that into a step of the attachment variant.
#include <QString>
#include <QWidget>

class QIcon;

class CBuildPanelFragmentIcon : public QWidget
{
    Q_OBJECT

public:
    explicit CBuildPanelFragmentIcon(QWidget* pParent = nullptr);

    QSize sizeHint() const override;

    // The pages own their icons: the preview only points at one.
    QIcon* m_pIcon = nullptr;
    QString m_text;

public slots:
    void updateIcon(QIcon* pIcon = nullptr, const QString& text = QString());

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* pEvent) override;
    void paintEvent(QPaintEvent* pEvent) override;
};
