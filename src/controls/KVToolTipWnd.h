#pragma once
// A one-line popup shown over an item: above everything, never focused, transparent to the mouse,
// hidden again after HideDelay milliseconds.

#include <QEvent>
#include <QString>
#include <QWidget>

class QTimer;

class TKVToolTipWnd : public QWidget
{
    Q_OBJECT
public:
    explicit TKVToolTipWnd(QWidget *Owner = nullptr);
    ~TKVToolTipWnd() override;

    QString Text;
    int HideDelay = 5000;
    // One centred line; cleared, the text wraps (the thumbnail view shows names under the picture).
    bool SingleLine = true;
    int Tag = 0;

    // Shows Text in Rect (screen coordinates), 4 pixels taller, and restarts the hide delay.
    void Show(const QRect &Rect, const QString &AText);
    void Hide();
    // Events that must close the tooltip when they reach its owner: focus loss, moves and resizes,
    // the wheel, window (de)activation, shortcuts and context menus. Plain key presses and mouse
    // moves do not.
    static bool IsHintMsg(QEvent::Type Type);

protected:
    void paintEvent(QPaintEvent *Event) override;

private:
    void Timer();

    QTimer *FTimer;
};
