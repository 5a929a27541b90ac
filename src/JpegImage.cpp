// SPDX-License-Identifier: GPL-3.0-or-later
#include "JpegImage.h"

#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE declared first
#include <cstring>

#include <QByteArray>
#include <QFile>
#include <QString>

#include <jerror.h>
#include <jpeglib.h>

namespace {

// libjpeg reports fatal errors through error_exit, which must not return; ours
// jumps back to RunDecoder. Warnings (damaged or truncated data) are made
// fatal the same way, and nothing is ever printed.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void Fail(j_common_ptr info) {
    auto* err = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, err->message);
    std::longjmp(err->jump, 1);
}

void ErrorExit(j_common_ptr info) { Fail(info); }

void EmitMessage(j_common_ptr info, int level) {
    if (level < 0)  // a warning: the data is corrupt or ends early
        Fail(info);
    // level >= 0: trace messages, never shown
}

void OutputMessage(j_common_ptr) {}

struct Decoder {
    jpeg_decompress_struct info;
    ErrorManager err;
    const unsigned char* data = nullptr;
    unsigned long size = 0;
    QImage* out = nullptr;
};

inline uchar Mul255(unsigned a, unsigned b) { return static_cast<uchar>((a * b + 127) / 255); }

// One decoded row of 1 (grey) or 4 (CMYK) components to RGB. CMYK written with
// an Adobe marker holds inverted inks, as the common writers store them.
void ToRgb(const JSAMPLE* in, uchar* out, JDIMENSION width, int components, bool invertedInks) {
    if (components == 1) {
        for (JDIMENSION x = 0; x < width; ++x, out += 3)
            out[0] = out[1] = out[2] = in[x];
        return;
    }
    for (JDIMENSION x = 0; x < width; ++x, in += 4, out += 3) {
        const unsigned c = invertedInks ? in[0] : 255u - in[0];
        const unsigned m = invertedInks ? in[1] : 255u - in[1];
        const unsigned y = invertedInks ? in[2] : 255u - in[2];
        const unsigned k = invertedInks ? in[3] : 255u - in[3];
        out[0] = Mul255(c, k);
        out[1] = Mul255(m, k);
        out[2] = Mul255(y, k);
    }
}

void SetMessage(Decoder& d, const char* text) {
    std::snprintf(d.err.message, sizeof d.err.message, "%s", text);
}

// A longjmp from libjpeg lands in this frame, so it holds nothing with a
// destructor: the image lives in the caller, the row buffer in libjpeg's pool.
bool RunDecoder(Decoder& d) {
    if (setjmp(d.err.jump) != 0)
        return false;

    jpeg_create_decompress(&d.info);
    jpeg_mem_src(&d.info, d.data, d.size);
    jpeg_read_header(&d.info, TRUE);

    switch (d.info.jpeg_color_space) {
    case JCS_GRAYSCALE:
        d.info.out_color_space = JCS_GRAYSCALE;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        d.info.out_color_space = JCS_CMYK;
        break;
    default:
        d.info.out_color_space = JCS_RGB;
        break;
    }

    if (static_cast<qint64>(d.info.image_width) * d.info.image_height > JpegImage::MaxPixels) {
        std::snprintf(d.err.message, sizeof d.err.message, "Picture of %u x %u pixels is too large",
                      d.info.image_width, d.info.image_height);
        return false;
    }

    jpeg_start_decompress(&d.info);
    const JDIMENSION width = d.info.output_width;
    const int components = d.info.output_components;
    if (components != 1 && components != 3 && components != 4) {
        SetMessage(d, "Unsupported number of colour components");
        return false;
    }

    *d.out = QImage(static_cast<int>(width), static_cast<int>(d.info.output_height), QImage::Format_RGB888);
    if (d.out->isNull()) {
        SetMessage(d, "Not enough memory for the picture");
        return false;
    }

    // RGB rows go straight into the image; grey and CMYK through one row.
    JSAMPARRAY buffer = nullptr;
    if (components != 3)
        buffer = (*d.info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&d.info), JPOOL_IMAGE,
                                             width * static_cast<JDIMENSION>(components), 1);
    const bool invertedInks = d.info.saw_Adobe_marker;

    while (d.info.output_scanline < d.info.output_height) {
        uchar* line = d.out->scanLine(static_cast<int>(d.info.output_scanline));
        JSAMPROW target = buffer ? buffer[0] : line;
        if (jpeg_read_scanlines(&d.info, &target, 1) != 1) {
            SetMessage(d, "The picture's data ended early");
            return false;
        }
        if (buffer)
            ToRgb(buffer[0], line, width, components, invertedInks);
    }
    jpeg_finish_decompress(&d.info);
    return true;
}

}  // namespace

QImage JpegImage::Decode(const QByteArray& bytes, QString* error) {
    QImage image;
    Decoder d;
    std::memset(&d.info, 0, sizeof d.info);
    d.info.err = jpeg_std_error(&d.err.pub);
    d.err.pub.error_exit = ErrorExit;
    d.err.pub.emit_message = EmitMessage;
    d.err.pub.output_message = OutputMessage;
    d.err.message[0] = '\0';
    d.data = reinterpret_cast<const unsigned char*>(bytes.constData());
    d.size = static_cast<unsigned long>(bytes.size());
    d.out = &image;

    const bool ok = RunDecoder(d);
    jpeg_destroy_decompress(&d.info);  // also after a jump: frees libjpeg's pools

    if (!ok) {
        if (error)
            *error = QString::fromLocal8Bit(d.err.message);
        return QImage();
    }
    if (error)
        error->clear();
    return image;
}

QImage JpegImage::Load(const QString& fileName, QString* error) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return QImage();
    }
    return Decode(file.readAll(), error);
}
