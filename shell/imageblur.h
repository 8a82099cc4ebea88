#pragma once

class QImage;

// Gaussian-like blur of an image in place, approximated by three box passes in each direction.
// `sigma` is in the image's pixels. Works on Format_Alpha8 and Format_ARGB32_Premultiplied
// (each channel alike); other formats are left untouched.
void blurImage(QImage& image, double sigma);
