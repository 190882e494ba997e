#pragma once

#include <QImage>

// A long page for scrolling captures: lines of word-like dark blocks, 12 rows tall every 22 rows,
// with a picture now and then. Never the same twice, as real text is not, and the same every
// run for a seed.
QImage longPage(int width, int height, unsigned seed = 11);
