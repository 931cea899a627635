#pragma once

// The colours of the program's windows, set through each widget's palette.

#include <QColor>
#include <QPalette>
#include <QWidget>

namespace tarnwell {

// Text in that colour, in labels and captions and in text fields alike.
inline void setTextColour(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

// A filled background of that colour; buttons take it as their face colour.
inline void setBackground(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    palette.setColor(QPalette::Button, colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

} // namespace tarnwell
