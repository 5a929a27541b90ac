// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QtGlobal>

class QByteArray;
class QString;

// JPEG pictures decoded by libjpeg itself, not through Qt's image plugins.
namespace JpegImage {

// The largest picture accepted, in pixels: a header announcing more is refused
// before anything is allocated for it.
inline constexpr qint64 MaxPixels = qint64(1) << 26;

// Decodes a whole JPEG stream into an RGB888 image. Grey, YCbCr/RGB and
// CMYK/YCCK streams are accepted, baseline or progressive. The result is a
// null image when the bytes are not a JPEG, when they are damaged or cut short
// (anything libjpeg would have to patch over or warn about: no half pictures),
// or when the picture is larger than MaxPixels; *error then tells why and is
// emptied on success. libjpeg never writes to the terminal and never ends
// the program.
QImage Decode(const QByteArray& bytes, QString* error = nullptr);

// Reads a file (":/" resources too) and decodes it as above.
QImage Load(const QString& fileName, QString* error = nullptr);

}  // namespace JpegImage
