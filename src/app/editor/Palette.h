#pragma once

#include <QColor>

#include <array>

// The colours and line widths the editor offers; the first colour and 3 points are where a new
// editor starts.
namespace Palette {

inline const std::array<QColor, 10> colors{
    QColor::fromRgbF(1, 0.23f, 0.19f),
    QColor::fromRgbF(1, 0.58f, 0),
    QColor::fromRgbF(1, 0.8f, 0),
    QColor::fromRgbF(0.2f, 0.78f, 0.35f),
    QColor::fromRgbF(0, 0.78f, 0.75f),
    QColor::fromRgbF(0.04f, 0.52f, 1),
    QColor::fromRgbF(0.69f, 0.32f, 0.87f),
    QColor::fromRgbF(1, 0.18f, 0.57f),
    QColor(Qt::white),
    QColor(Qt::black),
};

inline constexpr std::array<qreal, 4> widths{2, 3, 5, 8};

}  // namespace Palette
